/*
 * Wraps a per-kind fn_evaluator in a copyable object that evaluates a function item as placements,
 * as parameter lists and as a polygon. Every public call first goes through initialized(), which
 * throws when no evaluator could be built. evaluate(u) applies the bottom-row rule to the per-kind
 * result. The point overloads take positions either at adaptive deflection samples, cached on
 * first use, or at n even steps. They then join those positions with polygon_from_points.
 */
#include "korvane/geometry/taxonomy/function_item_evaluator.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "geometry/taxonomy/fn_evaluator.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "korvane/geometry/taxonomy/edges.h"
#include "korvane/geometry/taxonomy/points.h"
#include "korvane/geometry/taxonomy/profiles.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

using taxonomy::point3;

// The translation part of a placement: rows 0 to 2 of column 3.
Eigen::Vector3d position_of(const Eigen::Matrix4d& m) { return m.block<3, 1>(0, 3); }

}  // namespace

function_item_evaluator::function_item_evaluator(
    const settings& s, std::shared_ptr<const taxonomy::function_item> item, logger& log)
    : evaluator_(make_fn_evaluator(s, item)), logger_(&log) {
    // A failed build is only logged; the object still exists, and any later call throws from
    // initialized().
    if (!evaluator_) logger_->error("GEO", 38, "Unexpected function type");
}

// The copy gets its own evaluator through clone rather than sharing one; the logger pointer is
// shared.
function_item_evaluator::function_item_evaluator(const function_item_evaluator& other)
    : evaluator_(other.evaluator_ ? other.evaluator_->clone() : nullptr),
      points_cache_(other.points_cache_),
      logger_(other.logger_) {}

function_item_evaluator& function_item_evaluator::operator=(const function_item_evaluator& other) {
    // The temporary copy is built before anything is assigned, so a clone that throws leaves *this
    // unchanged.
    if (this != &other) *this = function_item_evaluator(other);
    return *this;
}

function_item_evaluator::function_item_evaluator(function_item_evaluator&& other) noexcept =
    default;
function_item_evaluator& function_item_evaluator::operator=(
    function_item_evaluator&& other) noexcept = default;
function_item_evaluator::~function_item_evaluator() = default;

const fn_evaluator& function_item_evaluator::initialized() const {
    if (!evaluator_) throw std::runtime_error("Function item not initialized");
    return *evaluator_;
}

Eigen::Matrix4d function_item_evaluator::evaluate(double u) const {
    const fn_evaluator& evaluator = initialized();
    Eigen::Matrix4d m = evaluator.evaluate(u);
    apply_bottom_row_rule(m, evaluator.get_settings());
    return m;
}

std::vector<double> function_item_evaluator::boundaries() const {
    return initialized().boundaries();
}

std::vector<double> function_item_evaluator::evaluation_points() const {
    const fn_evaluator& evaluator = initialized();
    // Sampled on the first call and reused afterwards; copies carry the cache along.
    if (!points_cache_) {
        const settings& s = evaluator.get_settings();
        // Only the position matters to the sampler; the section it reports is that single point.
        const auto sampler = [this](double u) {
            const Eigen::Vector3d p = position_of(evaluate(u));
            return sampled_section{p, {{p}}};
        };
        points_cache_ = deflection_samples(
            evaluator.boundaries(), sampler,
            s.linear_deflection.value_or(settings::defaults::linear_deflection),
            s.angular_deflection.value_or(settings::defaults::angular_deflection),
            s.get_precision());
    }
    return *points_cache_;
}

std::vector<double> function_item_evaluator::evaluation_points(double a, double b,
                                                               unsigned n) const {
    const fn_evaluator& evaluator = initialized();
    // An n of 0 counts as one step, so the result always holds at least two values.
    const std::size_t steps = std::max(n, 1u);
    const double first = evaluator.start();
    const double lo = std::max(a, first);
    // Example: start 10, length 50, a 0, b 40 give lo 10 and hi 40; with n 3 the step is 10,
    // giving 10, 20, 30, 40.
    const double hi = std::min(first + evaluator.length(), b);
    const double step = (hi - lo) / static_cast<double>(steps);
    std::vector<double> result;
    result.reserve(steps + 1);
    for (std::size_t i = 0; i <= steps; ++i) result.push_back(lo + static_cast<double>(i) * step);
    return result;
}

std::shared_ptr<taxonomy::item> function_item_evaluator::evaluate() const {
    return evaluate(evaluation_points());
}

std::shared_ptr<taxonomy::item> function_item_evaluator::evaluate(double a, double b,
                                                                  unsigned n) const {
    return evaluate(evaluation_points(a, b, n));
}

std::shared_ptr<taxonomy::item> function_item_evaluator::evaluate(
    const std::vector<double>& distances) const {
    // Called only for its throw, so an uninitialised item fails here even when distances is empty.
    initialized();
    std::vector<std::shared_ptr<point3>> points;
    points.reserve(distances.size());
    for (double u : distances) points.push_back(std::make_shared<point3>(position_of(evaluate(u))));
    return polygon_from_points(points, true);
}

}  // namespace korvane::geom
