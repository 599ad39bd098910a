// Curve, edge and loop upgrades, and the upgrade templates built on them.

#include "korvane/geometry/taxonomy/upgrades.h"

#include "geometry/taxonomy/curve_evaluation.h"
#include "korvane/geometry/taxonomy/curves.h"

namespace korvane::geom::taxonomy {

namespace {

bool is_conic(const item& it) {
    return dynamic_cast<const circle*>(&it) != nullptr ||
           dynamic_cast<const ellipse*>(&it) != nullptr;
}

bool is_upgradable_curve(const item* it) {
    return it && (is_conic(*it) || dynamic_cast<const line*>(it) != nullptr ||
                  dynamic_cast<const bspline_curve*>(it) != nullptr);
}

// A new edge over the whole curve: 0 to 2 pi on a conic, unset ends on a line
// or a B-spline curve.
std::shared_ptr<edge> whole_curve_edge(const std::shared_ptr<item>& curve) {
    auto e = std::make_shared<edge>();
    e->basis = curve;
    if (is_conic(*curve)) {
        e->start = 0.0;
        e->end = evaluation::two_pi;
    }
    return e;
}

std::shared_ptr<loop> loop_around(std::shared_ptr<edge> e) {
    auto l = std::make_shared<loop>();
    l->children.push_back(std::move(e));
    return l;
}

}  // namespace

std::optional<std::shared_ptr<edge>> curve_to_edge_upgrade_impl(std::shared_ptr<item> it) {
    if (!is_upgradable_curve(it.get())) return std::nullopt;
    auto e = whole_curve_edge(it);
    e->instance = it->instance;
    return e;
}

std::optional<std::shared_ptr<loop>> curve_to_loop_upgrade_impl(std::shared_ptr<item> it) {
    if (!is_upgradable_curve(it.get())) return std::nullopt;
    return loop_around(whole_curve_edge(it));
}

std::optional<std::shared_ptr<loop>> edge_to_loop_upgrade_impl(std::shared_ptr<item> it) {
    auto e = upgrade<edge>(it);
    if (!e) return std::nullopt;
    return loop_around(std::move(e));
}

std::optional<std::shared_ptr<face>> loop_to_face_upgrade_impl(std::shared_ptr<item> it) {
    const auto original = upgrade<loop>(it);
    if (!original) return std::nullopt;
    // A loop copy starts on a fresh base without placement: the placement
    // moves to the face, the rest is carried over by hand.
    auto bound = std::make_shared<loop>(*original);
    bound->instance = original->instance;
    bound->surface_style = original->surface_style;
    bound->orientation = original->orientation;
    bound->external = true;
    auto f = std::make_shared<face>();
    f->instance = original->instance;
    f->matrix = original->matrix;
    f->surface_style = original->surface_style;
    f->children.push_back(std::move(bound));
    return f;
}

std::optional<std::shared_ptr<face>> curve_to_face_upgrade_impl(std::shared_ptr<item> it) {
    auto l = curve_to_loop_upgrade_impl(std::move(it));
    if (!l) return std::nullopt;
    // The new loop has neither a model instance nor a placement to hand on.
    auto f = std::make_shared<face>();
    f->children.push_back(std::move(*l));
    return f;
}

template <>
std::shared_ptr<edge> upgrade<edge>(const std::shared_ptr<item>& it) {
    if (auto e = curve_to_edge_upgrade_impl(it)) return std::move(*e);
    return std::dynamic_pointer_cast<edge>(it);
}

template <>
std::shared_ptr<loop> upgrade<loop>(const std::shared_ptr<item>& it) {
    if (auto l = curve_to_loop_upgrade_impl(it)) return std::move(*l);
    if (auto l = edge_to_loop_upgrade_impl(it)) return std::move(*l);
    return std::dynamic_pointer_cast<loop>(it);
}

template <>
std::shared_ptr<face> upgrade<face>(const std::shared_ptr<item>& it) {
    if (auto f = loop_to_face_upgrade_impl(it)) return std::move(*f);
    return std::dynamic_pointer_cast<face>(it);
}

template <>
std::shared_ptr<piecewise_function> upgrade<piecewise_function>(const std::shared_ptr<item>& it) {
    return std::dynamic_pointer_cast<piecewise_function>(it);
}

}  // namespace korvane::geom::taxonomy
