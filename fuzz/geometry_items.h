#pragma once

// Taxonomy items and geometry settings built from fuzz bytes, shared by the
// taxonomy fuzz targets.
//
// An input is either sane or wild (its first decision; a byte of 3 modulo 4
// is wild, so that an exhausted input is sane). Sane inputs hold
// finite numbers of moderate size only: coordinates within 100, radii and
// lengths positive, placements rigid motions (a rotation and a move), B-spline
// weights positive. Wherever the library promises finite points for finite
// input, a sane input must give finite points, and the targets check that.
// Wild inputs may hold any double (NaN, infinities, extremes) in coordinates,
// placements, trims and parameters: only "no crash, no hang, no exception of
// another kind" is asked of them.
//
// Sizes are bounded here so that no input runs for long: at most a few
// edges per loop and control points per curve, settings whose curve
// polygons stay below about a thousand points, segment counts below 65.

#include <cmath>
#include <memory>
#include <vector>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include "fuzz/fuzz_data.h"
#include "fuzz/fuzz_support.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::fuzz {

namespace tx = geom::taxonomy;

class item_source {
  public:
    explicit item_source(fuzz_data& in) : in_(in), wild_(in.byte() % 4 == 3) {}

    bool wild() const { return wild_; }
    fuzz_data& data() { return in_; }

    // A coordinate or any other free number.
    double coordinate(double bound = 100.0) {
        if (wild_ && in_.byte() % 4 == 0) return in_.wild();
        return in_.sane(-bound, bound);
    }

    // Radii and other sizes stay within `largest` (100 unless limited), so
    // that curve polygons stay small under the settings' deflections.
    void limit_sizes(double largest) { largest_ = largest; }

    // A positive size, within the limit when `high` is not given; wild
    // inputs also give zero, negative and non-finite sizes, but never finite
    // ones beyond the limit.
    double size(double low = 1e-3, double high = 0.0) {
        if (high <= 0.0) high = largest_;
        if (wild_ && in_.byte() % 4 == 0) {
            const double value = in_.wild();
            return std::isfinite(value) ? std::fmod(value, largest_) : value;
        }
        return in_.sane(low, high);
    }

    Eigen::Vector3d vector(double bound = 100.0) {
        const double x = coordinate(bound), y = coordinate(bound);
        return {x, y, coordinate(bound)};
    }

    // A unit vector (wild: any vector).
    Eigen::Vector3d direction() {
        if (wild_ && in_.byte() % 4 == 0) return vector(1e6);
        Eigen::Vector3d v = vector(1.0);
        if (v.squaredNorm() < 1e-6) v = Eigen::Vector3d::UnitZ();
        return v.normalized();
    }

    std::shared_ptr<tx::point3> point(double bound = 100.0) {
        return std::make_shared<tx::point3>(vector(bound));
    }

    // Null, a placement without value, or a rigid motion (wild: any matrix
    // entries now and then).
    std::shared_ptr<tx::matrix4> placement() {
        switch (in_.byte() % 4) {
            case 0:
                return nullptr;
            case 1:
                return std::make_shared<tx::matrix4>();
            default:
                break;
        }
        const Eigen::Vector3d axis = direction();
        const double angle = in_.number(-4.0, 4.0);
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        m.block<3, 3>(0, 0) = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
        m.block<3, 1>(0, 3) = vector();
        if (wild_ && in_.byte() % 4 == 0) m(in_.integer(0, 3), in_.integer(0, 3)) = in_.wild();
        if (!m.allFinite() && !wild_) m = Eigen::Matrix4d::Identity();
        return std::make_shared<tx::matrix4>(m);
    }

    // Settings whose polygons stay small; each setting may be absent.
    geom::settings settings() {
        geom::settings s;
        if (in_.flag()) s.circle_segments = in_.integer(-2, 64);
        if (in_.flag())
            s.linear_deflection = wild_ && in_.flag() ? odd_setting() : in_.sane(1e-3, 10);
        if (in_.flag())
            s.angular_deflection = wild_ && in_.flag() ? odd_setting() : in_.sane(0.02, 3);
        if (in_.flag()) s.precision = wild_ && in_.flag() ? odd_setting() : in_.sane(1e-9, 0.1);
        return s;
    }

    std::shared_ptr<tx::curve> conic() {
        if (in_.flag()) {
            auto c = std::make_shared<tx::circle>();
            c->radius = size();
            c->matrix = placement();
            return c;
        }
        auto e = std::make_shared<tx::ellipse>();
        e->radius = size();
        e->radius2 = size();
        e->matrix = placement();
        return e;
    }

    std::shared_ptr<tx::bspline_curve> bspline() {
        auto b = std::make_shared<tx::bspline_curve>();
        b->degree = in_.integer(0, 5);
        const int points = in_.integer(0, 9);
        for (int i = 0; i < points; ++i)
            b->control_points.push_back(in_.flag() ? point() : nullptr);
        const int knots = in_.integer(0, 12);
        double knot = coordinate(10.0);
        for (int i = 0; i < knots; ++i) {
            b->knots.push_back(knot);
            b->multiplicities.push_back(in_.integer(wild_ ? -1 : 1, 6));
            knot += wild_ ? coordinate(10.0) : in_.sane(0.0, 5.0);
        }
        if (in_.flag()) {
            b->weights.emplace();
            for (int i = 0; i < points; ++i)
                b->weights->push_back(wild_ ? coordinate(10.0) : in_.sane(0.05, 10.0));
        }
        b->matrix = placement();
        return b;
    }

    // Any curve class; offset curves nest up to `depth` deep.
    std::shared_ptr<tx::curve> curve(int depth = 2) {
        switch (in_.byte() % 5) {
            case 0: {
                auto l = std::make_shared<tx::line>();
                l->matrix = placement();
                return l;
            }
            case 1:
            case 2:
                return conic();
            case 3:
                return bspline();
            default:
                break;
        }
        if (depth == 0) return conic();
        auto o = std::make_shared<tx::offset_curve>();
        o->basis = curve(depth - 1);
        o->offset = coordinate(10.0);
        if (in_.flag()) o->reference = std::make_shared<tx::direction3>(direction());
        o->matrix = placement();
        return o;
    }

    tx::trim_end trim() {
        switch (in_.byte() % 4) {
            case 0:
                return std::monostate();
            case 1:
                return point();
            default:
                return coordinate(10.0);
        }
    }

    // An edge: straight between two points, or on a curve (or a nested
    // trimmed curve) between two trims.
    std::shared_ptr<tx::edge> edge(int depth = 1) {
        std::shared_ptr<tx::edge> e;
        if (in_.flag()) {
            e = std::make_shared<tx::edge>(point(), point());
        } else {
            e = std::make_shared<tx::edge>();
            if (depth > 0 && in_.byte() % 8 == 0) {
                e->basis = edge(depth - 1);
            } else if (in_.byte() % 8 != 0) {
                e->basis = curve();
            }
            e->start = trim();
            e->end = trim();
        }
        if (in_.flag()) e->curve_sense = in_.flag();
        if (in_.flag()) e->orientation = in_.flag();
        e->segment_count = in_.integer(-2, 64);
        e->matrix = placement();
        return e;
    }

    // A loop of up to `max_edges` edges, now and then closed, reversed,
    // placed.
    std::shared_ptr<tx::loop> loop(int max_edges = 6) {
        auto l = std::make_shared<tx::loop>();
        const int edges = in_.integer(0, max_edges);
        for (int i = 0; i < edges; ++i) l->children.push_back(edge());
        if (in_.flag()) l->closed = in_.flag();
        if (in_.flag()) l->external = in_.flag();
        if (in_.flag()) l->orientation = in_.flag();
        l->matrix = placement();
        return l;
    }

  private:
    double odd_setting() {
        switch (in_.byte() % 4) {
            case 0:
                return 0.0;
            case 1:
                return -1.0;
            case 2:
                return std::nan("");
            default:
                return std::numeric_limits<double>::infinity();
        }
    }

    fuzz_data& in_;
    bool wild_;
    double largest_ = 100.0;
};

// Checks that every point is finite, for sane inputs.
template <class Points>
void check_finite_points(const item_source& source, const Points& points, const char* what) {
    if (source.wild()) return;
    for (const auto& p : points) check(p.ccomponents().allFinite(), what);
}

inline void check_finite(const item_source& source, const Eigen::Vector3d& v, const char* what) {
    if (!source.wild()) check(v.allFinite(), what);
}

}  // namespace korvane::fuzz

namespace korvane::fuzz {

// Every point end of every edge of a shell is finite, for sane inputs.
inline void check_finite_shell(const item_source& source,
                               const std::shared_ptr<geom::taxonomy::shell>& shell,
                               const char* what) {
    if (source.wild() || !shell) return;
    for (const auto& face : shell->children) {
        for (const auto& loop : face->children) {
            for (const auto& edge : loop->children) {
                for (const auto* end : {&edge->start, &edge->end}) {
                    if (const auto* p = std::get_if<std::shared_ptr<geom::taxonomy::point3>>(end))
                        check(!*p || (*p)->ccomponents().allFinite(), what);
                }
            }
        }
    }
}

}  // namespace korvane::fuzz
