/*
 * Routes a taxonomy item to the kernel's convert_impl overload for its kind. kind_dispatch casts
 * the item by its kind. When that overload throws not_implemented_error, it tries upgrading the
 * item to an edge, loop, face or piecewise function, in that order. Kinds with no case and items
 * with no upgrade are reported as unsupported, and only the last kernel of a chain writes that
 * report. Every report path returns false, so a failure reaches the caller as a plain false
 * result.
 */
#include "geometry/conversion/kind_dispatch.h"

#include <stdexcept>
#include <string>

#include "korvane/geometry/taxonomy/boolean_result.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/curves.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/exceptions.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/kinds.h"
#include "korvane/geometry/taxonomy/node.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/style.h"
#include "korvane/geometry/taxonomy/surfaces.h"
#include "korvane/geometry/taxonomy/sweeps.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::kernels {

namespace tx = taxonomy;

namespace {

using results_type = std::vector<conversion_result>;

// The item's kind promises its class, so the cast needs no test.
template <class T>
bool call(abstract_kernel& kernel, const std::shared_ptr<tx::item>& item, results_type& results) {
    // kernel_access reaches the kernel's convert_impl overloads from outside the class; a kind
    // that did not match its class here would make the static cast undefined.
    return kernel_access::convert_impl(kernel, std::static_pointer_cast<T>(item), results);
}

bool call_overload_of_kind(abstract_kernel& kernel, const std::shared_ptr<tx::item>& item,
                           results_type& results) {
    // Kinds without a case, style among them and any value a plugin item returns, go straight to
    // the report, which returns false without throwing, so no upgrade is tried for them.
    switch (item->kind()) {
        case tx::kinds::matrix4:
            return call<tx::matrix4>(kernel, item, results);
        case tx::kinds::point3:
            return call<tx::point3>(kernel, item, results);
        case tx::kinds::direction3:
            return call<tx::direction3>(kernel, item, results);
        case tx::kinds::line:
            return call<tx::line>(kernel, item, results);
        case tx::kinds::circle:
            return call<tx::circle>(kernel, item, results);
        case tx::kinds::ellipse:
            return call<tx::ellipse>(kernel, item, results);
        case tx::kinds::bspline_curve:
            return call<tx::bspline_curve>(kernel, item, results);
        case tx::kinds::offset_curve:
            return call<tx::offset_curve>(kernel, item, results);
        case tx::kinds::plane:
            return call<tx::plane>(kernel, item, results);
        case tx::kinds::cylinder:
            return call<tx::cylinder>(kernel, item, results);
        case tx::kinds::sphere:
            return call<tx::sphere>(kernel, item, results);
        case tx::kinds::torus:
            return call<tx::torus>(kernel, item, results);
        case tx::kinds::bspline_surface:
            return call<tx::bspline_surface>(kernel, item, results);
        case tx::kinds::edge:
            return call<tx::edge>(kernel, item, results);
        case tx::kinds::loop:
            return call<tx::loop>(kernel, item, results);
        case tx::kinds::face:
            return call<tx::face>(kernel, item, results);
        case tx::kinds::shell:
            return call<tx::shell>(kernel, item, results);
        case tx::kinds::solid:
            return call<tx::solid>(kernel, item, results);
        case tx::kinds::loft:
            return call<tx::loft>(kernel, item, results);
        case tx::kinds::extrusion:
            return call<tx::extrusion>(kernel, item, results);
        case tx::kinds::revolve:
            return call<tx::revolve>(kernel, item, results);
        case tx::kinds::sweep_along_curve:
            return call<tx::sweep_along_curve>(kernel, item, results);
        case tx::kinds::node:
            return call<tx::node>(kernel, item, results);
        case tx::kinds::collection:
            return call<tx::collection>(kernel, item, results);
        case tx::kinds::boolean_result:
            return call<tx::boolean_result>(kernel, item, results);
        case tx::kinds::function_item:
            return call<tx::function_item>(kernel, item, results);
        case tx::kinds::functor_item:
            return call<tx::functor_item>(kernel, item, results);
        case tx::kinds::piecewise_function:
            return call<tx::piecewise_function>(kernel, item, results);
        case tx::kinds::gradient_function:
            return call<tx::gradient_function>(kernel, item, results);
        case tx::kinds::cant_function:
            return call<tx::cant_function>(kernel, item, results);
        case tx::kinds::offset_function:
            return call<tx::offset_function>(kernel, item, results);
        default:
            return report_unsupported_kind(kernel, *item);
    }
}

// The kind's name, or its number for a value outside the enumeration (an
// item class of a plugin may return any value).
std::string kind_name(tx::kinds kind) {
    // Only values from matrix4 through style are named; anything outside that range, as a plugin
    // item may return, is printed as its number instead.
    const int value = static_cast<int>(kind);
    if (value < static_cast<int>(tx::kinds::matrix4) || value > static_cast<int>(tx::kinds::style))
        return std::to_string(value);
    return tx::kind_to_string(kind);
}

// Empty for an item with no instance; otherwise a suffix like " (created from X)" built from the
// declaration's name.
std::string created_from(const tx::item& item) {
    if (!item.instance) return "";
    return " (created from " + item.instance.declaration().name() + ")";
}

bool report(const abstract_kernel& kernel, const tx::item& item, unsigned short number,
            const char* lead) {
    // Kernels earlier in a chain fail quietly so the next kernel can try the item; only the last
    // one logs. The result is false either way, so callers can return it directly.
    if (!kernel.is_last) return false;
    kernel.logger().error("UNS", number,
                          lead + kind_name(item.kind()) + created_from(item) + " in kernel " +
                              kernel.geometry_library());
    return false;
}

}  // namespace

bool kind_dispatch(abstract_kernel& kernel, const std::shared_ptr<tx::item>& item,
                   results_type& results) {
    // Checked before dispatch, so neither an overload nor an upgrade ever sees a null item.
    if (!item) throw std::invalid_argument("Cannot convert a null item");
    // Only not_implemented_error is caught. Any other exception leaves to the caller, and a false
    // result from the overload is returned as is, without trying upgrades.
    try {
        return call_overload_of_kind(kernel, item, results);
    } catch (const not_implemented_error&) {
    }
    // Reached only when the overload for the item's kind threw not_implemented_error.
    return convert_with_upgrades(kernel, item, results);
}

bool convert_with_upgrades(abstract_kernel& kernel, const std::shared_ptr<tx::item>& item,
                           results_type& results) {
    // The first upgrade that yields an item wins. Its conversion result is returned even when it
    // is false, and the later upgrades are not tried.
    if (auto as_edge = tx::upgrade<tx::edge>(item))
        return kernel_access::convert_impl(kernel, std::move(as_edge), results);
    if (auto as_loop = tx::upgrade<tx::loop>(item))
        return kernel_access::convert_impl(kernel, std::move(as_loop), results);
    if (auto as_face = tx::upgrade<tx::face>(item))
        return kernel_access::convert_impl(kernel, std::move(as_face), results);
    if (auto as_function = tx::upgrade<tx::piecewise_function>(item))
        return kernel_access::convert_impl(kernel, std::move(as_function), results);
    // None of the four upgrades applied to this item.
    return report_unsupported_after_upgrade(kernel, *item);
}

bool report_unsupported_kind(const abstract_kernel& kernel, const tx::item& item) {
    // Number 1 in the report tells a kind with no overload apart from number 2, which is an item
    // that had no usable upgrade either.
    return report(kernel, item, 1, "No support for ");
}

bool report_unsupported_after_upgrade(const abstract_kernel& kernel, const tx::item& item) {
    return report(kernel, item, 2, "No support (after considering item upgrade) for ");
}

}  // namespace korvane::geom::kernels
