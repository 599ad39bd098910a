#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/taxonomy/item.h"

// Function items: placements that vary along one parameter, a distance along
// an alignment. Evaluating one at a distance gives a 4x4 placement
// (column-major; column 0 the direction along the alignment, column 3 the
// position). Parts (spans, pieces, horizontal and vertical functions, ...)
// are shared, never copied; copies and clones keep identity and hash.
//
// A function item whose part, span or piece is null is not initialised:
// asking it for its range throws std::runtime_error "Function item not
// initialized".

namespace korvane::geom::taxonomy {

// A descriptor that a functor item keeps and hands back; the library does
// not read it.
struct span_info {
    std::int32_t group = 0;
    std::int32_t type = 0;
};

// Evaluates one span: a distance in [0, length] to a placement.
struct KORVANE_GEOMETRY_API span_function {
    span_function() = default;
    span_function(const span_function&) = default;
    span_function& operator=(const span_function&) = default;
    virtual ~span_function();
    virtual Eigen::Matrix4d evaluate(double u) const = 0;
};

// A span function given by a callable; an empty callable throws
// std::bad_function_call when evaluated.
struct KORVANE_GEOMETRY_API lambda_span_function : span_function {
    std::function<Eigen::Matrix4d(double)> fn;

    explicit lambda_span_function(std::function<Eigen::Matrix4d(double)> fn);
    ~lambda_span_function() override;
    Eigen::Matrix4d evaluate(double u) const override;
};

// The base of the function items, covering [start, end].
struct KORVANE_GEOMETRY_API function_item : implicit_item {
    function_item();
    explicit function_item(const express::base& instance);
    function_item(const function_item&) = default;
    function_item(function_item&&) = default;
    function_item& operator=(const function_item&) = default;
    function_item& operator=(function_item&&) = default;
    ~function_item() override;

    virtual double start() const = 0;
    virtual double end() const = 0;
    // end() - start().
    virtual double length() const;

    kinds kind() const override;
    // The kind, then 0: the members take no part, so all items of a class
    // hash alike and equality rests on the item order.
    std::size_t calc_hash() const override;
};

// One span of length `length_`, covering [0, length_].
struct KORVANE_GEOMETRY_API functor_item : function_item {
    double length_;
    std::shared_ptr<const span_function> fn_;
    span_info info_;

    // Wraps the callable; the span information is (0, 0).
    functor_item(double length, std::function<Eigen::Matrix4d(double)> fn,
                 const express::base& instance);
    functor_item(double length, std::shared_ptr<const span_function> fn, span_info info,
                 const express::base& instance);

    // The span function at `u`, passed unchanged.
    Eigen::Matrix4d operator()(double u) const;
    const span_info& info() const { return info_; }

    double start() const override;
    double end() const override;

    item* clone_() const override;
    kinds kind() const override;
};

// Spans laid end to end from `start_`; each span is evaluated in its own
// range.
struct KORVANE_GEOMETRY_API piecewise_function : function_item {
    double start_;
    std::vector<std::shared_ptr<const function_item>> spans_;

    piecewise_function(double start, const std::vector<std::shared_ptr<const function_item>>& spans,
                       const express::base& instance);
    // Joins the spans of the pieces in order, one level deep: the pieces'
    // starts are dropped, and a span that is itself piecewise stays one span.
    piecewise_function(double start, const std::vector<std::shared_ptr<piecewise_function>>& pieces,
                       const express::base& instance);

    std::size_t span_count() const { return spans_.size(); }
    // The i-th span; i must be below span_count().
    const std::shared_ptr<const function_item>& span_fn(std::size_t i) const { return spans_[i]; }
    const std::vector<std::shared_ptr<const function_item>>& spans() const { return spans_; }
    bool is_empty() const { return spans_.empty(); }

    double start() const override;
    // start() + length().
    double end() const override;
    // The sum of the spans' lengths in order; 0 without spans.
    double length() const override;

    item* clone_() const override;
    kinds kind() const override;
};

// A plan alignment and a profile along it; covers the range where both are
// defined.
struct KORVANE_GEOMETRY_API gradient_function : function_item {
    std::shared_ptr<const piecewise_function> horizontal_;
    std::shared_ptr<const piecewise_function> vertical_;

    gradient_function(std::shared_ptr<const piecewise_function> horizontal,
                      std::shared_ptr<const piecewise_function> vertical,
                      const express::base& instance);

    std::shared_ptr<const piecewise_function> get_horizontal() const { return horizontal_; }
    std::shared_ptr<const piecewise_function> get_vertical() const { return vertical_; }

    double start() const override;
    double end() const override;

    item* clone_() const override;
    kinds kind() const override;
};

// A 3D alignment with a cant along it; covers the range where both are
// defined.
struct KORVANE_GEOMETRY_API cant_function : function_item {
    std::shared_ptr<const gradient_function> gradient_;
    std::shared_ptr<const piecewise_function> cant_;

    cant_function(std::shared_ptr<const gradient_function> gradient,
                  std::shared_ptr<const piecewise_function> cant, const express::base& instance);

    std::shared_ptr<const gradient_function> get_gradient() const { return gradient_; }
    std::shared_ptr<const piecewise_function> get_cant() const { return cant_; }

    double start() const override;
    double end() const override;

    item* clone_() const override;
    kinds kind() const override;
};

// An alignment offset along its own parameter; covers its basis's range.
struct KORVANE_GEOMETRY_API offset_function : function_item {
    std::shared_ptr<const function_item> basis_;
    std::shared_ptr<const piecewise_function> offset_;

    offset_function(std::shared_ptr<const function_item> basis,
                    std::shared_ptr<const piecewise_function> offset,
                    const express::base& instance);

    std::shared_ptr<const function_item> get_basis() const { return basis_; }
    std::shared_ptr<const piecewise_function> get_offset() const { return offset_; }

    double start() const override;
    double end() const override;

    item* clone_() const override;
    kinds kind() const override;
};

}  // namespace korvane::geom::taxonomy
