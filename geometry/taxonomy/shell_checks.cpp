// Whether a shell is polyhedral, a closed consistently oriented two-manifold,
// or flat within a tolerance. Every problem answers false.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <Eigen/Geometry>

#include "geometry/taxonomy/topology_helpers.h"
#include "korvane/geometry/taxonomy/collections.h"

namespace korvane::geom::taxonomy {

namespace {

using topology::has_kind_other_than;

// Calls `visit(face, loop, edge)` for every edge of the shell in order until
// it returns false; false also for a null face, loop or edge.
template <class Visit>
bool every_edge(const shell& s, Visit&& visit) {
    for (const auto& f : s.children) {
        if (!f) return false;
        for (const auto& l : f->children) {
            if (!l) return false;
            for (const auto& e : l->children) {
                if (!e || !visit(*f, *l, *e)) return false;
            }
        }
    }
    return true;
}

}  // namespace

bool shell::is_polyhedral() const {
    for (const auto& f : children) {
        if (f && has_kind_other_than(f->basis, kinds::plane)) return false;
    }
    return every_edge(*this, [](const face&, const loop&, const edge& e) {
        return !has_kind_other_than(e.basis, kinds::line);
    });
}

namespace {

// An edge by its two end points: x, y, z of the first, then of the second,
// ordered lexicographically.
using edge_key = std::array<double, 6>;

edge_key key_of(const Eigen::Vector3d& p, const Eigen::Vector3d& q) {
    return {p.x(), p.y(), p.z(), q.x(), q.y(), q.z()};
}

// The directed edges of a shell, checked once all are known: a closed,
// consistently oriented two-manifold uses every directed edge once and its
// reverse once. One sorted list instead of a tree node per edge: shells are
// checked once per conversion, edge by edge.
class edge_pairing {
  public:
    explicit edge_pairing(std::size_t expected) { directed_.reserve(expected); }

    // False when the edge cannot belong to a manifold (it has no length).
    bool add(const Eigen::Vector3d& p, const Eigen::Vector3d& q) {
        if (p == q) return false;
        directed_.push_back(key_of(p, q));
        return true;
    }

    bool closed() {
        std::sort(directed_.begin(), directed_.end());
        // The same direction twice, or a third use of an edge.
        if (std::adjacent_find(directed_.begin(), directed_.end()) != directed_.end()) return false;
        return std::all_of(directed_.begin(), directed_.end(), [&](const edge_key& k) {
            const edge_key reverse{k[3], k[4], k[5], k[0], k[1], k[2]};
            return std::binary_search(directed_.begin(), directed_.end(), reverse);
        });
    }

  private:
    std::vector<edge_key> directed_;
};

std::size_t edge_count(const shell& s) {
    std::size_t count = 0;
    for (const auto& f : s.children) {
        if (!f) continue;
        for (const auto& l : f->children) count += l ? l->children.size() : 0;
    }
    return count;
}

}  // namespace

bool shell::is_manifold() const {
    if (children.empty()) return false;
    edge_pairing pairing(edge_count(*this));
    for (const auto& f : children) {
        if (!f || f->children.empty()) return false;
        for (const auto& l : f->children) {
            if (!l || l->children.size() < 3) return false;
            for (const auto& e : l->children) {
                Eigen::Vector3d p;
                Eigen::Vector3d q;
                if (!e || !topology::end_points(*this, *f, *l, *e, p, q)) return false;
                if (!pairing.add(p, q)) return false;
            }
        }
    }
    return pairing.closed();
}

namespace {

// The squared diagonal of the bounding box of a face's edge ends; negative
// when the face cannot take part (no edge, or an edge without usable ends).
double box_extent(const shell& s, const face& f) {
    Eigen::AlignedBox3d box;
    for (const auto& l : f.children) {
        if (!l) return -1.0;
        for (const auto& e : l->children) {
            Eigen::Vector3d p;
            Eigen::Vector3d q;
            if (!e || !topology::end_points(s, f, *l, *e, p, q)) return -1.0;
            box.extend(p);
            box.extend(q);
        }
    }
    return box.isEmpty() ? -1.0 : box.diagonal().squaredNorm();
}

// The face whose edge ends span the largest box (the first of equal ones);
// null when a face has no edge or an unusable one.
const face* reference_face(const shell& s) {
    const face* best = nullptr;
    double best_extent = -1.0;
    for (const auto& f : s.children) {
        if (!f) return nullptr;
        const double extent = box_extent(s, *f);
        if (extent < 0.0) return nullptr;
        if (extent > best_extent) {
            best = f.get();
            best_extent = extent;
        }
    }
    return best;
}

// The face's first external loop, else its first loop.
const loop* reference_loop(const face& f) {
    for (const auto& l : f.children) {
        if (l->external.value_or(false)) return l.get();
    }
    return f.children.front().get();
}

struct plane_through {
    Eigen::Vector3d origin;  // the first point of the reference loop
    Eigen::Vector3d offset;  // from the origin to the mean of the loop's starts
    Eigen::Vector3d normal;  // unit

    double distance(const Eigen::Vector3d& p) const {
        return std::abs(((p - origin) - offset).dot(normal));
    }
};

// The plane of the reference loop; false when the loop has fewer than 3
// edges or its points span no plane.
bool reference_plane(const shell& s, const face& f, const loop& l, plane_through& plane) {
    if (l.children.size() < 3) return false;
    Eigen::Vector3d start;
    Eigen::Vector3d end;
    if (!topology::end_points(s, f, l, *l.children.front(), start, end)) return false;
    plane.origin = start;
    Eigen::Vector3d normal = Eigen::Vector3d::Zero();
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    double area = 0.0;
    for (const auto& e : l.children) {
        if (!topology::end_points(s, f, l, *e, start, end)) return false;
        const Eigen::Vector3d twice_triangle = (start - plane.origin).cross(end - plane.origin);
        normal += twice_triangle;
        area += twice_triangle.norm();
        sum += start - plane.origin;
    }
    // A normal lost in the rounding of the triangles it sums is no normal.
    const double length = normal.norm();
    if (!std::isfinite(length) || !(length > area * std::numeric_limits<double>::epsilon())) {
        return false;
    }
    plane.normal = normal / length;
    plane.offset = sum / static_cast<double>(l.children.size());
    return true;
}

}  // namespace

bool shell::is_coplanar(double tolerance) const {
    if (!std::isfinite(tolerance) || tolerance < 0.0) return false;
    const face* f = reference_face(*this);
    if (!f) return false;
    plane_through plane;
    if (!reference_plane(*this, *f, *reference_loop(*f), plane)) return false;
    return every_edge(*this, [&](const face& g, const loop& l, const edge& e) {
        Eigen::Vector3d p;
        Eigen::Vector3d q;
        return topology::end_points(*this, g, l, e, p, q) && plane.distance(p) <= tolerance &&
               plane.distance(q) <= tolerance;
    });
}

}  // namespace korvane::geom::taxonomy
