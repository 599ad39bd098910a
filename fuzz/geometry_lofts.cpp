// Fuzz target: lofts built from random cross sections along a random
// directrix, and loft items made polygonal and turned into shells.
//
// The profiles of one input mostly share one shape (face or loop, boundary
// count, edge counts, closed flags, tags), so that inputs reach past the
// compatibility checks; a mutated byte breaks the agreement now and then.
// `make_loft` runs on the cross sections, and its result, and a loft made
// straight from the profiles, go through `make_compatible_sections`,
// `make_polygonal_sections` and `to_polyhedron`. Beyond "no crash, no leak,
// no undefined behaviour, no hang", failures are std::runtime_error (or
// std::bad_variant_access where a tagged edge ends in no point, or
// std::invalid_argument for a cross section position that is not finite),
// and for sane input every section polyline and shell point is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "fuzz/fuzz_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/geometry_items.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/geometry/taxonomy/polyhedra.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"

namespace {

using namespace korvane;
using fuzz::item_source;
namespace tx = geom::taxonomy;

template <class Body>
void attempt(Body body) {
    try {
        body();
    } catch (const std::runtime_error&) {
    } catch (const std::bad_variant_access&) {
    } catch (const std::invalid_argument&) {
    }
}

// The shape the profiles of one input share.
struct boundary_shape {
    int edges;
    bool circle;
    std::optional<bool> closed;
    bool tagged;
};

struct profile_shape {
    bool face;
    std::vector<boundary_shape> boundaries;
};

profile_shape shape_of(fuzz::fuzz_data& in) {
    profile_shape shape{in.flag(), {}};
    const int boundaries = shape.face ? in.integer(1, 2) : 1;
    for (int i = 0; i < boundaries; ++i) {
        boundary_shape b{in.integer(1, 5), in.byte() % 4 == 0, std::nullopt, in.byte() % 4 == 0};
        if (in.flag()) b.closed = in.flag();
        shape.boundaries.push_back(b);
    }
    return shape;
}

std::shared_ptr<tx::loop> boundary(item_source& source, const boundary_shape& shape) {
    fuzz::fuzz_data& in = source.data();
    if (in.byte() % 16 == 0) return source.loop(5);
    std::shared_ptr<tx::loop> loop;
    if (shape.circle) {
        auto c = std::make_shared<tx::circle>();
        c->radius = source.size(0.1, 10.0);
        c->matrix = source.placement();
        auto e = std::make_shared<tx::edge>();
        e->basis = c;
        e->start = 0.0;
        e->end = 2 * M_PI;
        loop = std::make_shared<tx::loop>();
        loop->children.push_back(e);
    } else {
        std::vector<std::shared_ptr<tx::point3>> points;
        for (int i = 0; i <= shape.edges; ++i) points.push_back(source.point(10.0));
        if (shape.closed.value_or(false)) points.back() = points.front();
        loop = geom::polygon_from_points(points, true);
    }
    loop->closed = shape.closed;
    if (shape.tagged) {
        loop->tags.emplace();
        const std::size_t count = loop->children.size() + (in.byte() % 8 == 0 ? 0 : 1);
        for (std::size_t i = 0; i < count; ++i)
            loop->tags->push_back(std::string(1, static_cast<char>('A' + in.integer(0, 5))));
    }
    if (in.byte() % 8 == 0) loop->matrix = source.placement();
    return loop;
}

std::shared_ptr<tx::geom_item> profile(item_source& source, const profile_shape& shape) {
    if (!shape.face) return boundary(source, shape.boundaries.front());
    auto f = std::make_shared<tx::face>();
    for (const boundary_shape& b : shape.boundaries) {
        f->children.push_back(boundary(source, b));
        if (source.data().flag()) f->children.back()->external = source.data().flag();
    }
    if (source.data().byte() % 8 == 0) f->matrix = source.placement();
    return f;
}

// A directrix along which the placement's first axis is the tangent: a
// straight line, a plan arc or a helix; null now and then.
std::shared_ptr<tx::function_item> directrix(item_source& source, double length) {
    fuzz::fuzz_data& in = source.data();
    const double radius = source.size(0.5, 10.0) * (in.flag() ? 1.0 : -1.0);
    const double rise = source.coordinate(1.0);
    std::function<Eigen::Matrix4d(double)> fn;
    switch (in.byte() % 4) {
        case 0:
            return nullptr;
        case 1:
            fn = [](double u) {
                Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
                m(0, 3) = u;
                return m;
            };
            break;
        default:
            fn = [radius, rise](double u) {
                const double angle = u / radius;
                Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
                const Eigen::Vector3d tangent =
                    Eigen::Vector3d(std::cos(angle), std::sin(angle), rise).normalized();
                const Eigen::Vector3d up = Eigen::Vector3d::UnitZ();
                const Eigen::Vector3d side = up.cross(tangent).normalized();
                m.block<3, 1>(0, 0) = tangent;
                m.block<3, 1>(0, 1) = side;
                m.block<3, 1>(0, 2) = tangent.cross(side);
                m.block<3, 1>(0, 3) = Eigen::Vector3d(radius * std::sin(angle),
                                                      radius * (1 - std::cos(angle)), rise * u);
                return m;
            };
            break;
    }
    return std::make_shared<tx::functor_item>(length, fn, express::base());
}

std::vector<geom::cross_section> cross_sections(item_source& source, const profile_shape& shape,
                                                double length) {
    fuzz::fuzz_data& in = source.data();
    std::vector<geom::cross_section> sections(in.integer(1, 4));
    for (geom::cross_section& section : sections) {
        section.position =
            in.byte() % 4 == 0 ? source.coordinate(length + 5.0) : in.number(0.0, length);
        section.profile = profile(source, shape);
        if (in.byte() % 4 == 0) section.offset = source.vector(2.0);
        if (in.byte() % 4 == 0) {
            section.axes = Eigen::AngleAxisd(in.number(-4, 4), source.direction().normalized())
                               .toRotationMatrix();
            if (source.wild() && in.flag()) (*section.axes)(in.integer(0, 2), 2) = in.wild();
            if (in.flag()) section.ref_direction = source.direction();
        }
    }
    return sections;
}

void check_sections(const item_source& source, const std::shared_ptr<tx::loft>& loft) {
    if (source.wild() || !loft) return;
    for (const auto& child : loft->children) {
        for (const auto& polyline : geom::section_points(child))
            for (const auto& p : polyline)
                fuzz::check(p.allFinite(), "a non-finite loft section point of sane input");
    }
}

// Turns a loft into a shell as a kernel does: straight when it is
// polygonal, else through polygonal sections.
void to_shell(item_source& source, const geom::settings& s, const std::shared_ptr<tx::loft>& loft) {
    attempt([&] {
        const std::shared_ptr<tx::loft> polygonal =
            loft->is_polygonal() ? loft : loft->make_polygonal_sections(s);
        fuzz::check_finite_shell(source, polygonal->to_polyhedron(),
                                 "a non-finite loft shell point of sane input");
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_data in(data, size);
    item_source source(in);
    source.limit_sizes(10.0);
    geom::settings s = source.settings();
    if (!(s.angular_deflection.value_or(0.0) >= 0.1)) s.angular_deflection = 0.1;
    const profile_shape shape = shape_of(in);
    const double length = in.sane(0.1, 20.0);
    // Adaptive sampling stops at intervals of max(precision, linear
    // deflection): keep them above 1/512 of the directrix so that one input
    // builds a few thousand sections at most, and curve polygons of profiles
    // (sizes within 10) at about a hundred points.
    const double finest = std::fmax(0.01, length / 512.0);
    if (!(s.linear_deflection.value_or(0.0) >= finest)) s.linear_deflection = finest;
    std::vector<geom::cross_section> sections = cross_sections(source, shape, length);
    const std::shared_ptr<tx::function_item> path = directrix(source, length);

    logger log;
    fuzz::buffer_messages(log);
    attempt([&] {
        const std::shared_ptr<tx::loft> loft =
            geom::make_loft(s, express::base(), path, sections, log);
        check_sections(source, loft);
        if (loft && !loft->children.empty()) to_shell(source, s, loft);
    });

    // The profiles themselves as the sections of a loft item.
    auto loft = std::make_shared<tx::loft>();
    for (const geom::cross_section& section : sections) {
        std::shared_ptr<tx::geom_item> placed(
            static_cast<tx::geom_item*>(section.profile->clone_()));
        placed->matrix = source.placement();
        loft->children.push_back(placed);
    }
    attempt([&] { loft->make_compatible_sections(s); });
    to_shell(source, s, loft);
    return 0;
}
