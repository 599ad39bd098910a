// Fuzz target: curves, edges and loops built from random parameters,
// evaluated, polygonised and adaptively sampled, loops through points
// rounded by fillets, and transition curve points.
//
// The first decisions choose sane or wild numbers (fuzz/geometry_items.h),
// the settings and what to build: a line, circle, ellipse, B-spline or
// offset curve, an edge on one (or between two points), a loop of edges or
// a loop made from points. The item is then evaluated at a few parameters
// and derivative orders, turned into a polygon and sampled by
// `deflection_samples` along its own evaluation; a loop made from points
// may then have its corners rounded. Or the input gives the coefficients
// and arc length of a transition curve point. Wild input also leads an
// edge's chain of bases back to the edge, and takes the point object of an
// end of a loop to be filleted. Beyond "no crash, no leak, no undefined
// behaviour, no hang", every failure is a std::runtime_error, or a
// std::invalid_argument for such structure, and for sane input every point
// that a call returns is finite.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fuzz/fuzz_data.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/geometry_items.h"
#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "korvane/geometry/taxonomy/evaluation.h"
#include "korvane/geometry/taxonomy/polygonisation.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/geometry/taxonomy/transition_curve.h"

namespace {

using namespace korvane;
using fuzz::item_source;
namespace tx = geom::taxonomy;

// Runs one call; a std::runtime_error is one of the failures the
// operations name, as is a std::invalid_argument for a chain of bases that
// returns to itself or a null point end; anything else escapes and ends the
// run.
template <class Body>
void attempt(Body body) {
    try {
        body();
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    }
}

// Wild input now and then leads the chain of bases under an edge back to the
// edge: the innermost trimmed curve, or the offset curve it ends on, takes
// the edge as its basis. The cycle is cut again when this goes, before the
// edge, so that nothing leaks.
class basis_cycle {
  public:
    basis_cycle(item_source& source, const std::shared_ptr<tx::edge>& edge) {
        if (!source.wild() || source.data().byte() % 8 != 0) return;
        tx::trimmed_curve* innermost = edge.get();
        while (auto* nested = dynamic_cast<tx::trimmed_curve*>(innermost->basis.get()))
            innermost = nested;
        auto* offset = dynamic_cast<tx::offset_curve*>(innermost->basis.get());
        closing_ = offset ? &offset->basis : &innermost->basis;
        *closing_ = edge;
    }
    ~basis_cycle() {
        if (closing_) closing_->reset();
    }
    basis_cycle(const basis_cycle&) = delete;
    basis_cycle& operator=(const basis_cycle&) = delete;

  private:
    std::shared_ptr<tx::item>* closing_ = nullptr;
};

// A parameter in the item's range, near it, or (wild) anywhere.
double parameter(item_source& source, double low, double high) {
    if (source.wild() && source.data().byte() % 4 == 0) return source.data().wild();
    return source.data().number(low - 1.0, high + 1.0);
}

void evaluate_at(item_source& source, const std::shared_ptr<const tx::item>& item, double low,
                 double high) {
    const int times = source.data().integer(1, 4);
    for (int i = 0; i < times; ++i) {
        const int derivative = source.data().integer(-1, 3);
        const double u = parameter(source, low, high);
        attempt([&] {
            fuzz::check_finite(source, tx::evaluate_item(item, derivative, u),
                               "a non-finite point of a sane item");
        });
    }
}

// Samples the item along its evaluation, with a tangent beside each point
// so that the flatness test compares two-point polylines.
void sample(item_source& source, const std::shared_ptr<const tx::item>& item, double low,
            double high) {
    fuzz::fuzz_data& in = source.data();
    std::vector<double> breakpoints;
    const int count = in.integer(0, 6);
    for (int i = 0; i < count; ++i) breakpoints.push_back(parameter(source, low, high));
    double linear = in.sane(1e-4, 10.0);
    const double angular = source.wild() && in.flag() ? in.wild() : in.sane(0.0, 3.0);
    const double precision = source.wild() && in.flag() ? in.wild() : in.sane(0.0, 0.1);
    // At most about 4096 tested intervals: the minimum interval is kept
    // above 1/4096 of the finite breakpoints' range.
    double lowest = std::numeric_limits<double>::infinity(), highest = -lowest;
    for (double b : breakpoints) {
        if (!std::isfinite(b)) continue;
        lowest = std::fmin(lowest, b);
        highest = std::fmax(highest, b);
    }
    if (highest > lowest) linear = std::fmax(linear, (highest - lowest) / 4096.0);
    const std::function<geom::sampled_section(double)> sampler = [&](double u) {
        geom::sampled_section section;
        section.origin = tx::evaluate_item(item, 0, u);
        section.polylines.push_back(
            {section.origin, section.origin + tx::evaluate_item(item, 1, u)});
        return section;
    };
    attempt([&] {
        const std::vector<double> samples =
            geom::deflection_samples(breakpoints, sampler, linear, angular, precision);
        // Breakpoints are kept when they exceed the one kept before by more
        // than the precision: a negative precision keeps equal ones.
        const bool strict = !(precision < 0.0);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (strict ? samples[i - 1] < samples[i] : samples[i - 1] <= samples[i]) continue;
            std::ostringstream text;
            text.precision(17);
            text << "samples not ascending: breakpoints";
            for (double b : breakpoints) text << ' ' << b;
            text << "; linear " << linear << ", precision " << precision << "; samples";
            for (double v : samples) text << ' ' << v;
            fuzz::fail(text.str());
        }
    });
}

void fuzz_curve(item_source& source, const geom::settings& s) {
    const std::shared_ptr<tx::curve> curve = source.curve();
    evaluate_at(source, curve, -10.0, 10.0);
    fuzz::fuzz_data& in = source.data();
    const bool unbounded = in.byte() % 4 == 0;
    const double infinity = std::numeric_limits<double>::infinity();
    const double a = unbounded ? -infinity : source.coordinate(20.0);
    const double b = unbounded ? infinity : source.coordinate(20.0);
    const int segments = in.integer(-2, 64);
    attempt([&] {
        fuzz::check_finite_points(source, curve->to_polygon(s, a, b, segments),
                                  "a non-finite polygon point of a sane curve");
    });
    sample(source, curve, -10.0, 10.0);
}

void fuzz_edge(item_source& source, const geom::settings& s) {
    const std::shared_ptr<tx::edge> edge = source.edge();
    const basis_cycle cycle(source, edge);
    evaluate_at(source, edge, 0.0, 1.0);
    attempt([&] {
        fuzz::check_finite_points(source, edge->to_polygon(s),
                                  "a non-finite polygon point of a sane edge");
    });
    sample(source, edge, 0.0, 1.0);
}

void fuzz_loop(item_source& source, const geom::settings& s, std::shared_ptr<tx::loop> loop) {
    const double edges = static_cast<double>(loop->children.size());
    evaluate_at(source, loop, 0.0, edges);
    attempt([&] {
        fuzz::check_finite_points(source, loop->to_polygon(s),
                                  "a non-finite polygon point of a sane loop");
    });
    sample(source, loop, 0.0, edges);
}

std::shared_ptr<tx::loop> loop_through_points(item_source& source) {
    std::vector<std::shared_ptr<tx::point3>> points;
    const int count = source.data().integer(0, 8);
    for (int i = 0; i < count; ++i) {
        // Now and then the very object of an earlier point again.
        if (!points.empty() && source.data().byte() % 4 == 0)
            points.push_back(points[source.data().integer(0, static_cast<int>(points.size()) - 1)]);
        else
            points.push_back(source.point());
    }
    const bool closed = source.data().flag();
    return tx::loop_from_points(std::move(points), closed, source.data().flag());
}

// Now and then rounds the corners of a loop made from points, and
// polygonises the arcs. Wild input may take the point object of one end
// first.
void fuzz_fillet(item_source& source, const geom::settings& s,
                 const std::shared_ptr<tx::loop>& loop) {
    fuzz::fuzz_data& in = source.data();
    if (!in.flag()) return;
    if (source.wild() && !loop->children.empty() && in.byte() % 4 == 0) {
        const auto& e = loop->children[static_cast<std::size_t>(
            in.integer(0, static_cast<int>(loop->children.size()) - 1))];
        (in.flag() ? e->start : e->end) = std::shared_ptr<tx::point3>();
    }
    const double radius = source.size(1e-3, 10.0);
    const double tolerance = in.sane(0.0, 0.01);
    attempt([&] {
        geom::fillet_loop(loop, radius, tolerance);
        loop->to_polygon(s);
    });
}

// A point of a transition curve. Sane coefficients are 0 (the term left
// out) or lengths within [0.5, 1e4] of either sign, so that the direction
// angle stays within the range of doubles along sane arc lengths.
void fuzz_transition_curve(item_source& source) {
    fuzz::fuzz_data& in = source.data();
    double a[3];
    for (double& coefficient : a) {
        if (source.wild() && in.flag())
            coefficient = in.wild();
        else
            coefficient = in.byte() % 4 == 0 ? 0.0 : in.sane(0.5, 1e4) * (in.flag() ? 1 : -1);
    }
    const double u = source.coordinate(100.0);
    const std::vector<double> point = geom::helmert_curve_point(a[0], a[1], a[2], u);
    fuzz::check(point.size() == 3, "a transition curve point without three values");
    fuzz::check_finite(source, Eigen::Vector3d(point[0], point[1], point[2]),
                       "a non-finite transition curve point of sane coefficients");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::fuzz_data in(data, size);
    item_source source(in);
    const geom::settings s = source.settings();
    switch (in.byte() % 5) {
        case 0:
            fuzz_curve(source, s);
            break;
        case 1:
            fuzz_edge(source, s);
            break;
        case 2:
            fuzz_loop(source, s, source.loop());
            break;
        case 3: {
            const std::shared_ptr<tx::loop> loop = loop_through_points(source);
            fuzz_loop(source, s, loop);
            fuzz_fillet(source, s, loop);
            break;
        }
        default:
            fuzz_transition_curve(source);
            break;
    }
    return 0;
}
