#pragma once

// Evaluation of function items (alignments): the placement at a distance
// along the item, the distances at which it must be sampled, and the polyline
// through the positions at those distances.

#include <memory>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

class fn_evaluator;

namespace taxonomy {
struct item;
struct function_item;
}  // namespace taxonomy

// Evaluates one function item: a functor item, a piecewise function, or a
// gradient, cant or offset function (composites evaluate their parts through
// nested evaluators, down to the span functions).
//
// Placements are 4x4 matrices, column-major: column 3 is the position,
// column 0 the direction along the item. Their bottom row is reset to
// (0, 0, 0, 1) unless the setting keep_function_bottom_row is present and
// true (a cant function's always is).
//
// Settings read (copied at construction): precision (default 1e-5: the
// tolerance of span search and of merging breakpoints, the sampling
// precision), linear_deflection (0.001) and angular_deflection (0.5 rad)
// for the adaptive evaluation points, keep_function_bottom_row (false).
//
// An item of a kind without evaluation (a null item, or any kind but the
// functor item, piecewise, gradient, cant and offset functions) is logged at
// construction as error GEO038 "Unexpected function type" on the given
// logger; construction succeeds, and every other operation then throws
// std::runtime_error "Function item not initialized". A composite whose part
// is missing, or a piecewise function in which no span covers a distance,
// throws the same when evaluated; those messages (GEO037 "piecewise span not
// found.", GEO038) go to logger::root(), as do all messages of the nested
// evaluators.
//
// Distances outside [start, end] of the item are not refused: functor and
// composite items pass them on to their span functions and parts; a
// piecewise function evaluates them in its first or last span, beyond that
// span's range.
//
// Thread safety: an evaluator keeps caches (the adaptive evaluation points,
// the span a piecewise function used last) that its const operations fill,
// so one evaluator is used by one thread at a time; distinct evaluators of
// one item may run on different threads. Evaluation is fastest with
// ascending distances. The item is shared and must not change while it is
// evaluated; the logger must outlive the evaluator.
class KORVANE_GEOMETRY_API function_item_evaluator {
  public:
    function_item_evaluator(const settings& s, std::shared_ptr<const taxonomy::function_item> item,
                            logger& log);
    // Copies keep the evaluation points found so far and the logger; a copy
    // of a piecewise function's evaluator starts without a cached span.
    function_item_evaluator(const function_item_evaluator& other);
    function_item_evaluator& operator=(const function_item_evaluator& other);
    // A moved-from evaluator throws as one of an unexpected kind.
    function_item_evaluator(function_item_evaluator&& other) noexcept;
    function_item_evaluator& operator=(function_item_evaluator&& other) noexcept;
    ~function_item_evaluator();

    // The placement at distance u.
    Eigen::Matrix4d evaluate(double u) const;

    // The item's breakpoints in ascending order, from its start to its end:
    // the ends of its spans and of its parts' spans.
    std::vector<double> boundaries() const;

    // The distances at which the item is sampled so that the polyline through
    // the positions stays within the linear and angular deflections: the
    // breakpoints and what the adaptive subdivision adds between them.
    // Computed on the first call, then returned from the cache.
    std::vector<double> evaluation_points() const;

    // max(n, 1) equal steps from max(a, start) to min(b, end): n + 1 values
    // (two for n = 0). Neither reads nor fills the cache.
    std::vector<double> evaluation_points(double a, double b, unsigned n) const;

    // The polyline through the positions at evaluation_points(): a new open
    // loop of straight edges (external set to true), one point per distance,
    // consecutive edges sharing their point objects.
    std::shared_ptr<taxonomy::item> evaluate() const;

    // The polyline through the positions at evaluation_points(a, b, n).
    std::shared_ptr<taxonomy::item> evaluate(double a, double b, unsigned n) const;

    // The polyline through the positions at the given distances, in the order
    // given. Neither reads nor fills the cache. Fewer than two distances give
    // a loop without edges.
    std::shared_ptr<taxonomy::item> evaluate(const std::vector<double>& distances) const;

  private:
    // The per-kind evaluator, or throws "Function item not initialized".
    const fn_evaluator& initialized() const;

    std::unique_ptr<fn_evaluator> evaluator_;
    mutable std::optional<std::vector<double>> points_cache_;
    logger* logger_;
};

}  // namespace korvane::geom
