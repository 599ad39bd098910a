// Fuzz target: swept disks built from random profiles and directrices,
// turned into polyhedral shells.
//
// The profile is mostly a valid disk or ring (one or two full circles of
// positive radius), now and then broken (a third loop, a placed circle, a
// partial trim, a reference direction); the directrix is a polyline loop
// (open or closed), an edge on a conic, a conic, a line or any random curve,
// edge or loop. Beyond "no crash, no leak, no undefined behaviour, no hang",
// every failure is a std::runtime_error, and for sane input every point of
// the shell is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/geometry_items.h"
#include "korvane/geometry/taxonomy/polygonisation.h"
#include "korvane/geometry/taxonomy/polyhedra.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace {

using namespace korvane;
using fuzz::item_source;
namespace tx = geom::taxonomy;

std::shared_ptr<tx::loop> full_circle(item_source& source, double radius) {
    fuzz::fuzz_data& in = source.data();
    auto c = std::make_shared<tx::circle>();
    c->radius = radius;
    if (in.byte() % 8 == 0) c->matrix = source.placement();
    auto e = std::make_shared<tx::edge>();
    e->basis = c;
    const double start = in.byte() % 4 == 0 ? source.coordinate(10.0) : 0.0;
    e->start = start;
    e->end = in.byte() % 8 == 0 ? source.coordinate(10.0) : start + (in.flag() ? 2 : -2) * M_PI;
    if (in.byte() % 8 == 0) e->matrix = source.placement();
    auto l = std::make_shared<tx::loop>();
    l->children.push_back(e);
    if (in.byte() % 16 == 0) l->children.push_back(e);
    if (in.byte() % 8 == 0) l->matrix = source.placement();
    return l;
}

std::shared_ptr<tx::face> disk(item_source& source) {
    fuzz::fuzz_data& in = source.data();
    auto f = std::make_shared<tx::face>();
    const int loops = in.byte() % 8 == 0 ? in.integer(0, 3) : in.integer(1, 2);
    double radius = source.size(0.01, 2.0);
    for (int i = 0; i < loops; ++i) {
        f->children.push_back(full_circle(source, radius));
        radius = in.byte() % 8 == 0 ? source.size(0.01, 2.0) : radius * in.number(0.05, 0.95);
    }
    if (in.byte() % 8 == 0) f->matrix = source.placement();
    return f;
}

std::shared_ptr<tx::loop> polyline(item_source& source) {
    fuzz::fuzz_data& in = source.data();
    std::vector<std::shared_ptr<tx::point3>> points;
    const int count = in.integer(1, 12);
    for (int i = 0; i < count; ++i) {
        // Now and then a point very close to the one before.
        if (!points.empty() && in.byte() % 8 == 0)
            points.push_back(
                std::make_shared<tx::point3>(points.back()->ccomponents() + source.vector(1e-4)));
        else
            points.push_back(source.point(20.0));
    }
    const bool closed = in.flag();
    auto l = tx::loop_from_points(std::move(points), closed, true);
    if (in.flag()) l->orientation = in.flag();
    if (in.byte() % 4 == 0) l->matrix = source.placement();
    return l;
}

std::shared_ptr<tx::item> directrix(item_source& source) {
    fuzz::fuzz_data& in = source.data();
    switch (in.byte() % 6) {
        case 0:
        case 1:
            return polyline(source);
        case 2: {
            auto e = std::make_shared<tx::edge>();
            e->basis = source.conic();
            e->start = source.coordinate(7.0);
            e->end = source.coordinate(7.0);
            if (in.flag()) e->curve_sense = in.flag();
            if (in.flag()) e->orientation = in.flag();
            return e;
        }
        case 3:
            return source.curve();
        case 4:
            return source.edge();
        default:
            return source.loop(4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_data in(data, size);
    item_source source(in);
    // Every directrix vertex gets a ring of points: keep both counts near a
    // hundred at most (a conic of radius 10 under a deflection of 0.01, a
    // ring under an angular step of 0.1 at least).
    source.limit_sizes(10.0);
    geom::settings s = source.settings();
    if (!(s.linear_deflection.value_or(0.0) >= 0.01)) s.linear_deflection = 0.01;
    if (!(s.angular_deflection.value_or(0.0) >= 0.1)) s.angular_deflection = 0.1;
    const std::shared_ptr<tx::face> profile = disk(source);
    const std::shared_ptr<tx::item> path = directrix(source);
    std::shared_ptr<tx::sweep_along_curve> sweep;
    if (in.byte() % 16 == 0)
        sweep = std::make_shared<tx::sweep_along_curve>(
            source.placement(), profile, path,
            std::make_shared<tx::direction3>(source.direction()));
    else
        sweep = std::make_shared<tx::sweep_along_curve>(source.placement(), profile, nullptr, path);
    try {
        fuzz::check_finite_shell(source, sweep->to_polyhedron(s),
                                 "a non-finite swept disk point of sane input");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
