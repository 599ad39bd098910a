// Swept disks as tubes of triangles: regular polygons carried along the
// polygonised directrix, mitred at its vertices and capped at its ends.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include <Eigen/Geometry>

#include "geometry/taxonomy/curve_evaluation.h"
#include "geometry/taxonomy/loft_profiles.h"
#include "geometry/taxonomy/swept_disk.h"
#include "geometry/taxonomy/vector_math.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/polyhedra.h"
#include "korvane/geometry/taxonomy/topology.h"

namespace korvane::geom::taxonomy {

namespace {

using Eigen::Vector3d;

constexpr double infinity = std::numeric_limits<double>::infinity();
// Trims this close to a whole turn apart make a full circle.
constexpr double full_turn_tolerance = 1e-9;
// Consecutive directions whose dot product falls below this turn back.
constexpr double reversal_dot = -0.999999999;
// An end tangent this close to perpendicular to the end segment would send
// the mitred ring to infinity; the ring is then cut square to the segment.
constexpr double perpendicular_end_tangent = 1e-6;

[[noreturn]] void throw_not_a_disk() {
    throw std::runtime_error("Polygonal sweep requires a circular disk profile");
}

bool is_plain(const std::shared_ptr<matrix4>& placement) {
    return !placement || placement->is_identity();
}

// The radius of a loop of one edge on a full circle, all unplaced; none for
// any other loop.
std::optional<double> full_circle_radius(const std::shared_ptr<loop>& l) {
    if (!l || l->children.size() != 1 || !is_plain(l->matrix)) return std::nullopt;
    const auto& e = l->children.front();
    if (!e || !is_plain(e->matrix)) return std::nullopt;
    const auto* c = dynamic_cast<const circle*>(e->basis.get());
    const auto* start = std::get_if<double>(&e->start);
    const auto* end = std::get_if<double>(&e->end);
    if (!c || !(c->radius > 0) || !is_plain(c->matrix) || !start || !end) return std::nullopt;
    if (!(std::abs(std::abs(*end - *start) - evaluation::two_pi) <= full_turn_tolerance)) {
        return std::nullopt;
    }
    return c->radius;
}

// The outer radius, and the inner one of a ring.
std::vector<double> disk_radii(const sweep_along_curve& sweep) {
    const auto profile = std::dynamic_pointer_cast<face>(sweep.basis);
    if (!profile || profile->children.empty() || sweep.surface || sweep.reference_direction) {
        throw_not_a_disk();
    }
    std::vector<double> radii;
    for (const auto& l : profile->children) {
        const std::optional<double> r = full_circle_radius(l);
        if (!r || !is_plain(profile->matrix)) {
            throw std::runtime_error("Polygonal sweep requires concentric full circles");
        }
        radii.push_back(*r);
    }
    if (radii.size() > 2 || (radii.size() == 2 && !(radii[1] < radii[0]))) {
        throw std::runtime_error("Invalid swept disk radii");
    }
    return radii;
}

std::vector<point3> directrix_polygon(const item* directrix, const settings& s) {
    if (const auto* l = dynamic_cast<const loop*>(directrix)) return l->to_polygon(s);
    if (const auto* t = dynamic_cast<const trimmed_curve*>(directrix)) return t->to_polygon(s);
    if (const auto* c = dynamic_cast<const curve*>(directrix)) {
        if (c->kind() == kinds::line)
            throw std::runtime_error("Swept disk directrix must be bounded");
        return c->to_polygon(s, -infinity, infinity, 0);
    }
    throw std::runtime_error("Unsupported swept disk directrix");
}

// The polygonised directrix with its segments.
struct path {
    std::vector<Vector3d> vertices;
    bool closed = false;
    // One unit direction and one length per segment.
    std::vector<Vector3d> directions;
    std::vector<double> lengths;
    double total_length = 0;

    std::size_t segments() const { return directions.size(); }
};

path directrix_path(const item* directrix, const settings& s) {
    const double precision = s.get_precision();
    path p;
    for (const point3& point : directrix_polygon(directrix, s)) {
        const Vector3d v = point.ccomponents();
        // Equal points are merged whatever the precision: a segment of no
        // length has no direction to carry a ring along.
        const double gap = p.vertices.empty() ? infinity : (v - p.vertices.back()).norm();
        if (gap > precision && gap > 0) p.vertices.push_back(v);
    }
    const std::size_t q = p.vertices.size();
    p.closed = q >= 3 && (p.vertices.front() - p.vertices.back()).norm() < precision;
    if (p.closed) p.vertices.pop_back();
    if (p.vertices.size() < (p.closed ? 3u : 2u)) {
        throw std::runtime_error("Not enough swept disk directrix vertices");
    }
    const std::size_t n = p.vertices.size();
    for (std::size_t i = 0; i < (p.closed ? n : n - 1); ++i) {
        const Vector3d d = p.vertices[(i + 1) % n] - p.vertices[i];
        p.lengths.push_back(d.norm());
        p.total_length += p.lengths.back();
        p.directions.push_back(stable_normalized(d));
    }
    return p;
}

// `v` turned by the smallest rotation that takes direction `from` to `to`.
Vector3d carried(const Vector3d& v, const Vector3d& from, const Vector3d& to) {
    return Eigen::Quaterniond::FromTwoVectors(from, to) * v;
}

// One reference vector per segment, perpendicular to it: the first one's
// unit orthogonal carried from segment to segment by the smallest rotations.
// Around a closed directrix the twist it gathers is spread along the path,
// up to a whole ring step, so that the last one meets the first again.
std::vector<Vector3d> reference_vectors(const path& p, int ring_points) {
    const std::vector<Vector3d>& t = p.directions;
    const std::size_t sg = p.segments();
    std::vector<Vector3d> f{t.front().unitOrthogonal()};
    for (std::size_t i = 1; i < sg; ++i) {
        if (t[i - 1].dot(t[i]) < reversal_dot) {
            throw std::runtime_error("Swept disk directrix reverses at a vertex");
        }
        f.push_back(carried(f.back(), t[i - 1], t[i]));
    }
    if (!p.closed) return f;
    if (t.back().dot(t.front()) < reversal_dot) {
        throw std::runtime_error("Swept disk directrix reverses at the seam");
    }
    const Vector3d g = carried(f.back(), t.back(), t.front());
    const double twist =
        std::remainder(std::atan2(g.cross(f.front()).dot(t.front()), g.dot(f.front())),
                       evaluation::two_pi / ring_points);
    double covered = 0;
    for (std::size_t j = 1; j < sg; ++j) {
        covered += p.lengths[j - 1];
        f[j] = Eigen::AngleAxisd(covered * twist / p.total_length, t[j]) * f[j];
    }
    return f;
}

// The ring of `n` points of `radius` around direction `a` with reference
// `r`, moved along `a` onto the plane through `centre` with normal `normal`.
loft_profile ring(const Vector3d& centre, const Vector3d& a, const Vector3d& r,
                  const Vector3d& normal, double radius, int n, bool outer) {
    const Vector3d w = stable_normalized(a.cross(r));
    loft_profile result;
    result.closed = true;
    result.external = outer;
    for (int l = 0; l < n; ++l) {
        const double theta = evaluation::two_pi * l / n;
        const Vector3d o = radius * (std::cos(theta) * r + std::sin(theta) * w);
        const Vector3d mitred = o - (normal.dot(o) / normal.dot(a)) * a;
        result.points.push_back(std::make_shared<point3>(Vector3d(centre + mitred)));
    }
    return result;
}

// For every vertex, one ring per radius (outer first).
std::vector<std::vector<loft_profile>> rings(const path& p, const std::vector<Vector3d>& f,
                                             const std::vector<double>& radii, int n,
                                             const std::shared_ptr<const item>& directrix) {
    const std::vector<Vector3d>& t = p.directions;
    const std::size_t q = p.vertices.size();
    const std::size_t m = p.segments() - 1;
    std::vector<std::vector<loft_profile>> result;
    for (std::size_t j = 0; j < q; ++j) {
        const std::size_t k = j > 0 ? j - 1 : (p.closed ? m : 0);
        const Vector3d& a = t[k];
        Vector3d normal = stable_normalized(a + t[std::min(j, m)]);
        Vector3d r = f[k];
        if (p.closed && j == 0) r = carried(f.front(), t.front(), a);
        if (!p.closed && (j == 0 || j == q - 1)) {
            normal = swept_disk_tangent(directrix, j > 0);
            if (std::abs(normal.dot(a)) < perpendicular_end_tangent) normal = a;
        }
        std::vector<loft_profile> at_vertex;
        at_vertex.reserve(radii.size());
        for (std::size_t i = 0; i < radii.size(); ++i) {
            at_vertex.push_back(ring(p.vertices[j], a, r, normal, radii[i], n, i == 0));
        }
        result.push_back(std::move(at_vertex));
    }
    return result;
}

Vector3d across(const Vector3d& x, const Vector3d& direction) {
    return x - direction.dot(x) * direction;
}

// Where the first vertex's rings start again for the segment that returns
// to it: the point of its outer ring nearest, across the segment, to the
// first point of the outer ring the segment leaves.
std::size_t seam_offset(const path& p, const std::vector<std::vector<loft_profile>>& table,
                        std::size_t u) {
    const Vector3d& direction = p.directions[u];
    const Vector3d x = across(table[u][0].points[0]->ccomponents() - p.vertices[u], direction);
    const auto& first_ring = table[0][0].points;
    std::size_t best = 0;
    double best_distance = infinity;
    for (std::size_t i = 0; i < first_ring.size(); ++i) {
        const Vector3d y = across(first_ring[i]->ccomponents() - p.vertices[0], direction);
        const double distance = (x - y).squaredNorm();
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

loft_profile rotated(const loft_profile& r, std::size_t first) {
    loft_profile result = r;
    std::rotate(result.points.begin(), result.points.begin() + static_cast<std::ptrdiff_t>(first),
                result.points.end());
    return result;
}

void add_walls(const std::shared_ptr<shell>& s, const path& p,
               const std::vector<std::vector<loft_profile>>& table) {
    const std::size_t q = p.vertices.size();
    for (std::size_t u = 0; u < p.segments(); ++u) {
        const std::size_t v = (u + 1) % q;
        const std::size_t d = p.closed && v == 0 ? seam_offset(p, table, u) : 0;
        for (std::size_t i = 0; i < table[u].size(); ++i) {
            bridge_profiles(s, table[u][i], rotated(table[v][i], d));
        }
    }
}

// A flat cap over the rings of one end, facing along the directrix at the
// end and against it at the start.
void add_cap(const std::shared_ptr<shell>& s, const std::vector<loft_profile>& at_vertex,
             const Vector3d& centre, bool end) {
    const auto& outer = at_vertex[0].points;
    const std::size_t n = outer.size();
    if (at_vertex.size() == 1) {
        const auto z = std::make_shared<point3>(centre);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t i1 = (i + 1) % n;
            if (end) {
                add_triangle(s, z, outer[i], outer[i1]);
            } else {
                add_triangle(s, z, outer[i1], outer[i]);
            }
        }
        return;
    }
    const auto& inner = at_vertex[1].points;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t i1 = (i + 1) % n;
        if (end) {
            add_triangle(s, outer[i], outer[i1], inner[i1]);
            add_triangle(s, outer[i], inner[i1], inner[i]);
        } else {
            add_triangle(s, outer[i], inner[i1], outer[i1]);
            add_triangle(s, outer[i], inner[i], inner[i1]);
        }
    }
}

// The segment count of a full circle of `radius` under the settings.
int ring_points(double radius, const settings& s) {
    circle c;
    c.radius = radius;
    return static_cast<int>(c.to_polygon(s, -infinity, infinity, 0).size()) - 1;
}

}  // namespace

std::shared_ptr<shell> sweep_along_curve::to_polyhedron(const settings& s) const {
    const std::vector<double> radii = disk_radii(*this);
    const path p = directrix_path(curve.get(), s);
    const int n = ring_points(radii.front(), s);
    const std::vector<Vector3d> f = reference_vectors(p, n);
    const auto table = rings(p, f, radii, n, curve);

    auto result = std::make_shared<shell>();
    result->closed = true;
    result->instance = instance;
    result->matrix = matrix;
    result->surface_style = surface_style;
    add_walls(result, p, table);
    if (!p.closed) {
        add_cap(result, table.front(), p.vertices.front(), false);
        add_cap(result, table.back(), p.vertices.back(), true);
    }
    return result;
}

}  // namespace korvane::geom::taxonomy
