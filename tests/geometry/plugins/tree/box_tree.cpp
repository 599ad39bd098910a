/*
 * Keeps one axis-aligned box per product id and answers box and point queries by scanning every
 * box. add_element folds the placed vertices of a triangulated element into its product's box,
 * creating an inverted box on first sight so that the first vertex sets both corners. select_
 * walks the id-ordered map and keeps each product whose box passes a predicate, which the two
 * select_box overloads build from meets or inside.
 */
#include "tests/geometry/plugins/tree/box_tree.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include <Eigen/Core>

#include "korvane/geometry/conversion/element.h"

namespace korvane::test {

namespace {

// Used for the inverted box: any finite coordinate replaces +infinity as a minimum and -infinity
// as a maximum.
constexpr double infinity = std::numeric_limits<double>::infinity();

// The placement an element's vertices are given in: in model units when
// the element has one.
Eigen::Matrix4d placement_of(const geom::element& e) {
    const auto& t = e.transformation;
    // Prefers the unit-converted matrix, then the plain one, then identity when neither is set.
    const auto& placement = t.unit_converted_matrix ? t.unit_converted_matrix : t.matrix;
    return placement ? placement->ccomponents() : Eigen::Matrix4d(Eigen::Matrix4d::Identity());
}

// Closed intervals on each axis: boxes that only touch meet, e.g. a reaching x = 1 and b starting
// at x = 1.
bool meets(const geom::tree::bounds& a, const geom::tree::bounds& b) {
    for (int axis = 0; axis < 3; ++axis) {
        if (a[1][axis] < b[0][axis] || b[1][axis] < a[0][axis]) return false;
    }
    return true;
}

bool inside(const geom::tree::bounds& inner, const geom::tree::bounds& outer) {
    for (int axis = 0; axis < 3; ++axis) {
        // Bounds are inclusive, so a box equal to `outer` lies inside it.
        if (inner[0][axis] < outer[0][axis] || outer[1][axis] < inner[1][axis]) return false;
    }
    return true;
}

}  // namespace

box_tree::box_tree(std::string name) : name_(std::move(name)) {}

std::string box_tree::backend_name() const { return name_; }

void box_tree::add_element(geom::element* e) {
    const auto* mesh = dynamic_cast<const geom::triangulation_element*>(e);
    if (mesh == nullptr || !mesh->geometry) {
        throw std::invalid_argument(name_ + " indexes triangulated elements only");
    }
    auto found = boxes_.find(e->id);
    if (found == boxes_.end()) {
        // An element with no vertices leaves this box inverted. Such a box meets no box, yet
        // passes `inside` for every box.
        const bounds empty = {{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}}};
        // The product is stored from the first element of an id; later elements of the same id
        // only grow the box.
        found = boxes_.emplace(e->id, product_box{e->product, empty}).first;
    }
    bounds& box = found->second.box;
    const Eigen::Matrix4d m = placement_of(*e);
    const std::vector<double>& verts = mesh->geometry->verts();
    // Reads whole xyz triples; a trailing partial triple is skipped, e.g. 7 doubles give two
    // vertices.
    for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
        // w = 1 so the matrix's translation applies.
        const Eigen::Vector4d placed = m * Eigen::Vector4d(verts[i], verts[i + 1], verts[i + 2], 1);
        for (int axis = 0; axis < 3; ++axis) {
            box[0][axis] = std::min(box[0][axis], placed[axis]);
            box[1][axis] = std::max(box[1][axis], placed[axis]);
        }
    }
}

template <class Keep>
std::vector<express::base> box_tree::select_(Keep keep) const {
    std::vector<express::base> selected;
    for (const auto& [id, indexed] : boxes_) {
        if (keep(indexed.box)) selected.push_back(indexed.product);
    }
    return selected;
}

std::vector<express::base> box_tree::select_box(const bounds& box, bool within) const {
    return select_([&](const bounds& b) { return within ? inside(b, box) : meets(b, box); });
}

std::vector<express::base> box_tree::select_box(const point& p) const {
    // The point as a degenerate box; meets then holds exactly when the point lies in the closed
    // box.
    return select_([&](const bounds& b) { return meets(b, {{p, p}}); });
}

}  // namespace korvane::test
