// The structural order of items. Equality under this order is the key
// equality of the kernel's conversion cache and the "same item" test of the
// loft code, so exactly these members take part, in this order; identity,
// cached hash, model instance and style never do. Numbers compare with < in
// both directions: a NaN at one position counts as equal there.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/ordering.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/sweeps.h"

namespace korvane::geom::taxonomy {

namespace {

// Two items of a kind that has no comparison. A std::runtime_error with the
// text callers of `less` know; its own class lets `items_equal` tell it from
// any other failure.
struct no_order_error : std::runtime_error {
    no_order_error() : std::runtime_error("not implemented") {}
};

bool less_items(const item* a, const item* b);

// The three-way results below: negative when a orders first, positive when
// b does, 0 when neither does.

template <class Number>
int compare_numbers(Number a, Number b) {
    if (a < b) return -1;
    if (b < a) return 1;
    return 0;
}

// Coefficient by coefficient in storage order (column-major for matrices).
template <class Value>
int compare_coefficients(const Value& a, const Value& b) {
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        if (int c = compare_numbers(a.data()[i], b.data()[i])) return c;
    }
    return 0;
}

// A null placement and one without value are both the identity.
int compare_placements(const std::shared_ptr<matrix4>& a, const std::shared_ptr<matrix4>& b) {
    return compare_coefficients(a ? a->ccomponents() : identity_matrix4(),
                                b ? b->ccomponents() : identity_matrix4());
}

// No value orders before a value.
template <class Value>
int compare_held_values(const eigen_base<Value>& a, const eigen_base<Value>& b) {
    if (!a || !b) return compare_numbers(static_cast<bool>(a), static_cast<bool>(b));
    return compare_coefficients(*a.components_, *b.components_);
}

// A missing point object orders before any point, as a null item does.
int compare_points(const std::shared_ptr<point3>& a, const std::shared_ptr<point3>& b) {
    if (!a || !b) return compare_numbers(static_cast<bool>(a), static_cast<bool>(b));
    return compare_held_values(*a, *b);
}

// False before true; unset counts as true.
int compare_flags(const std::optional<bool>& a, const std::optional<bool>& b) {
    return compare_numbers(a.value_or(true), b.value_or(true));
}

template <class Pointer>
int compare_items(const Pointer& a, const Pointer& b) {
    if (less_items(a.get(), b.get())) return -1;
    if (less_items(b.get(), a.get())) return 1;
    return 0;
}

// The shorter list first, then the first pair that orders either way.
template <class Pointer>
int compare_children(const std::vector<Pointer>& a, const std::vector<Pointer>& b) {
    if (int c = compare_numbers(a.size(), b.size())) return c;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (int c = compare_items(a[i], b[i])) return c;
    }
    return 0;
}

template <class T>
int compare_lexicographically(const std::vector<T>& a, const std::vector<T>& b) {
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end())) return -1;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end())) return 1;
    return 0;
}

// Element by element with ==, so a NaN is never equal.
bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool same_weights(const std::optional<std::vector<double>>& a,
                  const std::optional<std::vector<double>>& b) {
    if (!a || !b) return !a && !b;
    return same_numbers(*a, *b);
}

// Not set, then point, then parameter; values only within one alternative.
int compare_trim_ends(const trim_end& a, const trim_end& b) {
    if (int c = compare_numbers(a.index(), b.index())) return c;
    if (const auto* point = std::get_if<std::shared_ptr<point3>>(&a)) {
        return compare_points(*point, std::get<std::shared_ptr<point3>>(b));
    }
    if (const auto* parameter = std::get_if<double>(&a)) {
        return compare_numbers(*parameter, std::get<double>(b));
    }
    return 0;
}

bool matrix_less(const matrix4& a, const matrix4& b) { return compare_held_values(a, b) < 0; }

bool point_less(const cartesian_base<3>& a, const cartesian_base<3>& b) {
    return compare_held_values(a, b) < 0;
}

bool placement_less(const geom_item& a, const geom_item& b) {
    return compare_placements(a.matrix, b.matrix) < 0;
}

bool circle_less(const circle& a, const circle& b) {
    if (a.radius == b.radius) return placement_less(a, b);
    return a.radius < b.radius;
}

bool ellipse_less(const ellipse& a, const ellipse& b) {
    if (a.radius == b.radius && a.radius2 == b.radius2) return placement_less(a, b);
    if (a.radius < b.radius) return true;
    if (b.radius < a.radius) return false;
    return a.radius2 < b.radius2;
}

// The control net and the placement decide only when the numbers are the
// same; otherwise degree, multiplicities, knots and weights, in this order.
bool bspline_less(const bspline_curve& a, const bspline_curve& b) {
    if (a.degree == b.degree && a.multiplicities == b.multiplicities &&
        same_numbers(a.knots, b.knots) && same_weights(a.weights, b.weights)) {
        if (int c = compare_children(a.control_points, b.control_points)) return c < 0;
        return placement_less(a, b);
    }
    if (int c = compare_numbers(a.degree, b.degree)) return c < 0;
    if (int c = compare_lexicographically(a.multiplicities, b.multiplicities)) return c < 0;
    if (int c = compare_lexicographically(a.knots, b.knots)) return c < 0;
    if (!a.weights || !b.weights) return !a.weights && b.weights;
    return compare_lexicographically(*a.weights, *b.weights) < 0;
}

// The alternatives of both ends come before any value: an edge that ends in
// a parameter orders after one that ends in a point, whatever its start.
bool edge_less(const edge& a, const edge& b) {
    if (int c = compare_flags(a.orientation, b.orientation)) return c < 0;
    if (int c = compare_flags(a.curve_sense, b.curve_sense)) return c < 0;
    if (int c = compare_placements(a.matrix, b.matrix)) return c < 0;
    if (int c = compare_numbers(a.start.index(), b.start.index())) return c < 0;
    if (int c = compare_numbers(a.end.index(), b.end.index())) return c < 0;
    if (int c = compare_trim_ends(a.start, b.start)) return c < 0;
    if (int c = compare_trim_ends(a.end, b.end)) return c < 0;
    // No basis orders first, as a null item does.
    return less_items(a.basis.get(), b.basis.get());
}

template <class T>
bool collection_less(const collection_base<T>& a, const collection_base<T>& b) {
    if (int c = compare_children(a.children, b.children)) return c < 0;
    return placement_less(a, b);
}

// Basis and direction compare by object identity: the profile of an
// extrusion is typically a large face, and the producers share it between
// extrusions that are the same. The placement takes no part.
bool extrusion_less(const extrusion& a, const extrusion& b) {
    const auto address = [](const auto& pointer) {
        return reinterpret_cast<std::uintptr_t>(pointer.get());
    };
    if (int c = compare_numbers(address(a.basis), address(b.basis))) return c < 0;
    if (int c = compare_numbers(address(a.direction), address(b.direction))) return c < 0;
    return a.depth < b.depth;
}

// Both items are of `kind`; every concrete class returns exactly its own.
bool same_kind_less(kinds kind, const item* a, const item* b) {
    switch (kind) {
        case kinds::matrix4:
            return matrix_less(static_cast<const matrix4&>(*a), static_cast<const matrix4&>(*b));
        case kinds::point3:
        case kinds::direction3:
            return point_less(static_cast<const cartesian_base<3>&>(*a),
                              static_cast<const cartesian_base<3>&>(*b));
        case kinds::line:
        case kinds::plane:
            return placement_less(static_cast<const geom_item&>(*a),
                                  static_cast<const geom_item&>(*b));
        case kinds::circle:
            return circle_less(static_cast<const circle&>(*a), static_cast<const circle&>(*b));
        case kinds::ellipse:
            return ellipse_less(static_cast<const ellipse&>(*a), static_cast<const ellipse&>(*b));
        case kinds::bspline_curve:
            return bspline_less(static_cast<const bspline_curve&>(*a),
                                static_cast<const bspline_curve&>(*b));
        case kinds::edge:
            return edge_less(static_cast<const edge&>(*a), static_cast<const edge&>(*b));
        case kinds::loop:
            return collection_less(static_cast<const loop&>(*a), static_cast<const loop&>(*b));
        case kinds::face:
            return collection_less(static_cast<const face&>(*a), static_cast<const face&>(*b));
        case kinds::shell:
            return collection_less(static_cast<const shell&>(*a), static_cast<const shell&>(*b));
        case kinds::solid:
            return collection_less(static_cast<const solid&>(*a), static_cast<const solid&>(*b));
        case kinds::loft:
        case kinds::collection:
        case kinds::boolean_result:
            return collection_less(static_cast<const collection_base<geom_item>&>(*a),
                                   static_cast<const collection_base<geom_item>&>(*b));
        case kinds::extrusion:
            return extrusion_less(static_cast<const extrusion&>(*a),
                                  static_cast<const extrusion&>(*b));
        case kinds::offset_curve:
        case kinds::cylinder:
        case kinds::sphere:
        case kinds::torus:
        case kinds::bspline_surface:
        case kinds::revolve:
        case kinds::sweep_along_curve:
        case kinds::node:
        case kinds::function_item:
        case kinds::functor_item:
        case kinds::piecewise_function:
        case kinds::gradient_function:
        case kinds::cant_function:
        case kinds::offset_function:
            throw no_order_error();
        case kinds::colour:
        case kinds::style:
            break;
    }
    // Colours, styles and unknown kinds are always equivalent.
    return false;
}

bool less_items(const item* a, const item* b) {
    if (a == b) return false;
    if (a == nullptr || b == nullptr) return a == nullptr;
    const kinds kind = a->kind();
    if (kind != b->kind()) return static_cast<int>(kind) < static_cast<int>(b->kind());
    return same_kind_less(kind, a, b);
}

}  // namespace

bool less(std::shared_ptr<const item> a, std::shared_ptr<const item> b) {
    return less_items(a.get(), b.get());
}

bool items_equal(const std::shared_ptr<const item>& a, const std::shared_ptr<const item>& b) {
    if (a == b) return true;
    try {
        return !less_items(a.get(), b.get()) && !less_items(b.get(), a.get());
    } catch (const no_order_error&) {
        // Items the order cannot compare, here or in a child, are distinct.
        return false;
    }
}

}  // namespace korvane::geom::taxonomy
