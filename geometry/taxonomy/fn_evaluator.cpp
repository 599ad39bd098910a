/*
 * Picks and builds the per-kind evaluator for a function item, and applies the shared bottom-row
 * rule. make_fn_evaluator switches on the kind the item reports. made_if then checks with a
 * dynamic cast that the object really is that class before handing it to the matching factory. A
 * kind with no case, or a class that does not match its kind, yields null.
 */
#include "geometry/taxonomy/fn_evaluator.h"

#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

// The evaluator `make` builds for the item as the class its kind names. A
// class that reports a kind other than its own gets none rather than a wrong
// cast.
template <class T, class Make>
std::unique_ptr<fn_evaluator> made_if(const settings& s,
                                      const std::shared_ptr<const taxonomy::function_item>& item,
                                      Make make) {
    auto typed = std::dynamic_pointer_cast<const T>(item);
    if (!typed) return nullptr;
    return make(s, std::move(typed));
}

}  // namespace

// The settings are copied, but the logger is kept by address, so it must outlive this evaluator
// and every clone made from it.
fn_evaluator::fn_evaluator(const settings& s, logger& log) : settings_(s), logger_(&log) {}

fn_evaluator::~fn_evaluator() = default;

void apply_bottom_row_rule(Eigen::Matrix4d& m, const settings& s) {
    // An absent setting counts as false, so by default the computed row is overwritten.
    if (s.keep_function_bottom_row.value_or(false)) return;
    // The row becomes 0 0 0 1, which makes the matrix a plain affine placement whatever the
    // evaluator produced there.
    m.row(3) << 0, 0, 0, 1;
}

std::unique_ptr<fn_evaluator> make_fn_evaluator(
    const settings& s, const std::shared_ptr<const taxonomy::function_item>& item) {
    if (!item) return nullptr;
    using taxonomy::kinds;
    switch (item->kind()) {
        case kinds::functor_item:
            return made_if<taxonomy::functor_item>(s, item, make_functor_evaluator);
        case kinds::piecewise_function:
            return made_if<taxonomy::piecewise_function>(s, item, make_piecewise_evaluator);
        case kinds::gradient_function:
            return made_if<taxonomy::gradient_function>(s, item, make_gradient_evaluator);
        case kinds::cant_function:
            return made_if<taxonomy::cant_function>(s, item, make_cant_evaluator);
        case kinds::offset_function:
            return made_if<taxonomy::offset_function>(s, item, make_offset_evaluator);
        default:
            return nullptr;
    }
}

}  // namespace korvane::geom
