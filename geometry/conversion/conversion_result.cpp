/*
 * Builds conversion results, each a shape with an item id, a placement matrix and an optional
 * style, and composes placements onto them. The raw-pointer constructors adopt the shape into a
 * shared pointer and forward to the main constructor, which swaps a null placement for a
 * default-constructed matrix4. apply_transform hands the shape its placement, scaled on a copy
 * when needed, while append and prepend multiply a further matrix onto the placement from the
 * right or the left.
 */
#include "korvane/geometry/conversion/conversion_result.h"

#include <stdexcept>
#include <utility>

namespace korvane::geom {

conversion_result_shape::~conversion_result_shape() = default;

std::shared_ptr<taxonomy::matrix4> compose_placements(
    const std::shared_ptr<taxonomy::matrix4>& left,
    const std::shared_ptr<taxonomy::matrix4>& right) {
    // A null side counts as the identity; the product is l times r, so append keeps the result's
    // own placement on the left and prepend keeps it on the right.
    const Eigen::Matrix4d& l = left ? left->ccomponents() : taxonomy::identity_matrix4();
    const Eigen::Matrix4d& r = right ? right->ccomponents() : taxonomy::identity_matrix4();
    // Always a new matrix: neither input is changed, so placements shared between results stay as
    // they are.
    return std::make_shared<taxonomy::matrix4>(Eigen::Matrix4d(l * r));
}

// The public constructors adopt the shape into a shared pointer while their
// arguments are evaluated, before any other allocation can fail: a failure
// later on destroys the shape with the argument.
conversion_result::conversion_result(std::shared_ptr<conversion_result_shape> shape, int item_id,
                                     std::shared_ptr<taxonomy::matrix4> placement,
                                     std::shared_ptr<taxonomy::style> style)
    : item_id_(item_id),
      placement_(placement ? std::move(placement) : std::make_shared<taxonomy::matrix4>()),
      shape_(std::move(shape)),
      style_(std::move(style)) {}

// The result takes ownership of the raw shape; it must not be deleted elsewhere.
conversion_result::conversion_result(int item_id, std::shared_ptr<taxonomy::matrix4> placement,
                                     conversion_result_shape* shape,
                                     std::shared_ptr<taxonomy::style> style)
    : conversion_result(std::shared_ptr<conversion_result_shape>(shape), item_id,
                        std::move(placement), std::move(style)) {}

conversion_result::conversion_result(int item_id, std::shared_ptr<taxonomy::matrix4> placement,
                                     conversion_result_shape* shape)
    : conversion_result(std::shared_ptr<conversion_result_shape>(shape), item_id,
                        std::move(placement), nullptr) {}

conversion_result::conversion_result(int item_id, conversion_result_shape* shape,
                                     std::shared_ptr<taxonomy::style> style)
    : conversion_result(std::shared_ptr<conversion_result_shape>(shape), item_id, nullptr,
                        std::move(style)) {}

conversion_result::conversion_result(int item_id, conversion_result_shape* shape)
    : conversion_result(std::shared_ptr<conversion_result_shape>(shape), item_id, nullptr,
                        nullptr) {}

conversion_result::~conversion_result() = default;

// Throws logic_error when there is no style; the converter's steps check hasStyle before calling
// this.
const taxonomy::style& conversion_result::style() const {
    if (!style_) throw std::logic_error("conversion_result has no style");
    return *style_;
}

// A scale of exactly 1.0 passes the shared placement itself; any other scale is pre-multiplied
// onto a clone, leaving placement_ untouched.
conversion_result_shape* conversion_result::apply_transform(double scale) const {
    if (scale == 1.0) return shape_->transformed(placement_);
    std::shared_ptr<taxonomy::matrix4> scaled(
        static_cast<taxonomy::matrix4*>(placement_->clone_()));
    scaled->pre_multiply_scale(scale);
    return shape_->transformed(std::move(scaled));
}

namespace {

void require_placements(const std::shared_ptr<taxonomy::matrix4>& own,
                        const std::shared_ptr<taxonomy::matrix4>& other) {
    // Both must be set: unlike compose_placements, which reads null as the identity, append and
    // prepend refuse it.
    if (!own || !other) throw std::logic_error("conversion_result placement is null");
}

}  // namespace

void conversion_result::append(std::shared_ptr<taxonomy::matrix4> other) {
    require_placements(placement_, other);
    placement_ = compose_placements(placement_, other);
}

void conversion_result::prepend(std::shared_ptr<taxonomy::matrix4> other) {
    require_placements(placement_, other);
    placement_ = compose_placements(other, placement_);
}

}  // namespace korvane::geom
