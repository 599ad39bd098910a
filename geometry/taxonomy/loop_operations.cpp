// The loop's own operations: the polyhedron test, line bases for straight
// edges, and centroids (of loops and shells).

#include <limits>

#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"

namespace korvane::geom::taxonomy {

namespace {

bool has_line_basis(const edge& e) { return e.basis && e.basis->kind() == kinds::line; }

// The point of an end given as a point, else null.
const point3* point_of(const trim_end& end) {
    const auto* point = std::get_if<std::shared_ptr<point3>>(&end);
    return point ? point->get() : nullptr;
}

// Sums the point ends of a loop's edges.
struct point_mean {
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    std::size_t count = 0;

    void add(const loop& l) {
        for (const auto& e : l.children) {
            if (!e) continue;
            add(point_of(e->start));
            add(point_of(e->end));
        }
    }
    void add(const point3* p) {
        if (!p) return;
        sum += p->ccomponents();
        ++count;
    }
    // Without points 0 / 0: NaN in every coordinate.
    std::shared_ptr<point3> result() const {
        return std::make_shared<point3>(Eigen::Vector3d(sum / static_cast<double>(count)));
    }
};

}  // namespace

bool loop::is_polyhedron() const {
    for (const auto& e : children) {
        if (e && e->basis && !has_line_basis(*e)) return false;
    }
    return true;
}

void loop::calculate_linear_edge_curves() const {
    for (const auto& e : children) {
        if (!e || e->basis) continue;
        const point3* start = point_of(e->start);
        const point3* end = point_of(e->end);
        if (!start || !end) continue;
        auto straight = std::make_shared<line>();
        straight->matrix = std::make_shared<matrix4>(start->ccomponents(),
                                                     end->ccomponents() - start->ccomponents());
        e->basis = std::move(straight);
    }
}

void loop::remove_linear_edge_curves() const {
    for (const auto& e : children) {
        if (e && has_line_basis(*e)) e->basis.reset();
    }
}

std::shared_ptr<point3> loop::centroid() const {
    point_mean mean;
    mean.add(*this);
    return mean.result();
}

std::shared_ptr<point3> shell::centroid() const {
    point_mean mean;
    for (const auto& f : children) {
        if (!f) continue;
        for (const auto& l : f->children) {
            if (l) mean.add(*l);
        }
    }
    return mean.result();
}

}  // namespace korvane::geom::taxonomy
