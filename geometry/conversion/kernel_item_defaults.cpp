// The default conversions of the kernel that reduce an item to other items:
// collections to their members, function items to polylines.

#include <memory>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/parse/logger.h"

namespace korvane::geom::kernels {

namespace tx = taxonomy;

namespace {

using results_type = std::vector<conversion_result>;

// Converts the polyline through the function item's evaluation points; the
// polyline carries the function item's instance. The evaluator reports to
// the root logger, whichever logger the kernel has.
bool convert_polyline_of(abstract_kernel& kernel, std::shared_ptr<const tx::function_item> item,
                         results_type& results) {
    const function_item_evaluator evaluator(kernel.settings(), item, logger::root());
    std::shared_ptr<tx::item> polyline = evaluator.evaluate(evaluator.evaluation_points());
    polyline->instance = item->instance;
    return kernel.convert(std::move(polyline), results);
}

}  // namespace

bool abstract_kernel::convert_impl(std::shared_ptr<tx::offset_function> item,
                                   results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::cant_function> item, results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::gradient_function> item,
                                   results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::piecewise_function> item,
                                   results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::functor_item> item, results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::function_item> item, results_type& results) {
    return convert_polyline_of(*this, std::move(item), results);
}

bool abstract_kernel::convert_impl(std::shared_ptr<tx::collection> item, results_type& results) {
    const std::size_t before = results.size();
    for (const std::shared_ptr<tx::geom_item>& member : item->children) {
        // A kernel that is not the last of its chain fails the whole
        // collection, so that the next kernel can convert all of it.
        if (!convert(member, results) && !is_last) return false;
    }
    for (std::size_t i = before; i < results.size(); ++i) {
        conversion_result& result = results[i];
        if (item->matrix) result.prepend(item->matrix);
        if (!result.hasStyle() && item->surface_style) result.setStyle(item->surface_style);
    }
    return results.size() > before;
}

}  // namespace korvane::geom::kernels
