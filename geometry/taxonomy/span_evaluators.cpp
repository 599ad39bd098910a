#include <algorithm>
#include <utility>

#include "geometry/taxonomy/fn_evaluator.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using taxonomy::function_item;
using taxonomy::functor_item;
using taxonomy::piecewise_function;

// One span: its span function at the distance, passed unchanged.
class functor_evaluator final : public fn_evaluator {
  public:
    functor_evaluator(const settings& s, std::shared_ptr<const functor_item> item)
        : fn_evaluator(s, logger::root()), item_(std::move(item)) {}

    std::unique_ptr<fn_evaluator> clone() const override {
        return std::make_unique<functor_evaluator>(*this);
    }
    Eigen::Matrix4d evaluate(double u) const override { return (*item_)(u); }
    double start() const override { return item_->start(); }
    double end() const override { return item_->end(); }
    std::vector<double> boundaries() const override { return {start(), end()}; }

  private:
    std::shared_ptr<const functor_item> item_;
};

// Where a distance falls among the spans of a piecewise function.
struct span_location {
    // The span's range in the piecewise function's distance; 0 and 0 with no
    // span.
    double from = 0.0;
    double to = 0.0;
    // Null when no span covers the distance.
    std::shared_ptr<const function_item> span;
};

// Spans laid end to end. Distances usually come in ascending order, so the
// span used last is kept with its evaluator and the spans are searched again
// only when a distance leaves it.
class piecewise_evaluator final : public fn_evaluator {
  public:
    piecewise_evaluator(const settings& s, std::shared_ptr<const piecewise_function> item)
        : fn_evaluator(s, logger::root()), item_(std::move(item)) {}

    // A copy starts without a cached span.
    piecewise_evaluator(const piecewise_evaluator& other)
        : fn_evaluator(other), item_(other.item_) {}

    std::unique_ptr<fn_evaluator> clone() const override {
        return std::make_unique<piecewise_evaluator>(*this);
    }

    Eigen::Matrix4d evaluate(double u) const override;
    double start() const override { return item_->start(); }
    double end() const override { return item_->end(); }
    std::vector<double> boundaries() const override;

  private:
    span_location find_span(double u) const;
    void cache_span(double u) const;

    std::shared_ptr<const piecewise_function> item_;
    // The span used last (none while `current_span_` is null), its range,
    // the distance of its start in its own parameter, and its evaluator.
    mutable double current_start_ = 0.0;
    mutable double current_end_ = 0.0;
    mutable double current_span_start_ = 0.0;
    mutable std::shared_ptr<const function_item> current_span_;
    mutable std::unique_ptr<function_item_evaluator> current_evaluator_;
};

// The first span whose range holds u (clamped to the item's range), with the
// precision as tolerance beyond each span's end: a distance on the border of
// two spans belongs to the earlier one.
span_location piecewise_evaluator::find_span(double u) const {
    const double first = start();
    const double clamped = std::min(end(), std::max(u, first));
    const double tolerance = get_settings().get_precision();
    double from = first;
    for (const auto& span : item_->spans()) {
        const double length = span->length();
        if (clamped >= from && clamped < from + length + tolerance) {
            return {from, from + length, span};
        }
        from += length;
    }
    log().error("GEO", 37, "piecewise span not found.");
    return {};
}

void piecewise_evaluator::cache_span(double u) const {
    span_location found = find_span(u);
    // A span that is itself piecewise covers its own range, which need not
    // begin at 0.
    const double span_start = found.span ? found.span->start() : 0.0;
    auto evaluator =
        std::make_unique<function_item_evaluator>(get_settings(), found.span, logger::root());
    current_start_ = found.from;
    current_end_ = found.to;
    current_span_start_ = span_start;
    current_span_ = std::move(found.span);
    current_evaluator_ = std::move(evaluator);
}

Eigen::Matrix4d piecewise_evaluator::evaluate(double u) const {
    if (!current_span_ || u < current_start_ || u > current_end_) cache_span(u);
    return current_evaluator_->evaluate(u - current_start_ + current_span_start_);
}

// The item's start, then the breakpoints of every span moved from the span's
// own range to where the span lies, each kept when it is beyond the last.
std::vector<double> piecewise_evaluator::boundaries() const {
    double from = start();
    std::vector<double> result{from};
    for (const auto& span : item_->spans()) {
        const function_item_evaluator span_evaluator(get_settings(), span, logger::root());
        const std::vector<double> own = span_evaluator.boundaries();
        const double shift = from - span->start();
        for (double b : own) {
            if (b + shift > result.back()) result.push_back(b + shift);
        }
        from += span->length();
    }
    return result;
}

}  // namespace

std::unique_ptr<fn_evaluator> make_functor_evaluator(const settings& s,
                                                     std::shared_ptr<const functor_item> item) {
    return std::make_unique<functor_evaluator>(s, std::move(item));
}

std::unique_ptr<fn_evaluator> make_piecewise_evaluator(
    const settings& s, std::shared_ptr<const piecewise_function> item) {
    return std::make_unique<piecewise_evaluator>(s, std::move(item));
}

}  // namespace korvane::geom
