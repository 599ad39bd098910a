#include "korvane/geometry/taxonomy/deflection_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "geometry/taxonomy/section_flatness.h"

namespace korvane::geom {
namespace {

using sampler_function = std::function<sampled_section(double)>;

// Replaces a minimum interval that could never stop the subdivision.
constexpr double fallback_minimum_interval = 1e-9;
// Intervals this deep in the subdivision are accepted untested, so that a
// sampler that is never flat enough (a jump, noise) still ends.
constexpr int maximum_depth = 60;
// The depth limit alone still allows 2^60 intervals: with a zero linear
// deflection a curve is never flat enough, and halving down to the minimum
// interval would take billions of samples. Past this many tested intervals
// every further interval is accepted untested. Settings that give a positive
// minimum interval stay far below it on any realistic range.
constexpr std::size_t maximum_tested_intervals = std::size_t(1) << 22;

// Built once per call.
struct sampling_context {
    const sampler_function& sampler;
    double linear;
    double angular;
    // Intervals no longer than this are never subdivided.
    double minimum_interval;
    std::vector<double> output;
    std::size_t tested_intervals = 0;
};

// Finite values in ascending order, each kept only when it exceeds the value
// kept before it by more than the precision. A NaN precision keeps every
// distinct value rather than dropping all but the first.
std::vector<double> thinned(std::vector<double> values, double precision) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
        values.end());
    std::sort(values.begin(), values.end());
    const double tolerance = std::isnan(precision) ? 0.0 : precision;
    std::vector<double> kept;
    for (double value : values) {
        if (kept.empty() || value - kept.back() > tolerance) kept.push_back(value);
    }
    return kept;
}

double minimum_interval(double precision, double linear) {
    const double interval = std::fmax(precision, linear);
    return std::isfinite(interval) && interval > 0.0 ? interval : fallback_minimum_interval;
}

// Appends, in ascending order, the parameters strictly between a and b that
// the deflections need; `start` and `end` are the samples at a and b.
void refine(sampling_context& context, double a, const sampled_section& start, double b,
            const sampled_section& end, int depth) {
    if (!(b - a > context.minimum_interval) || depth >= maximum_depth ||
        context.tested_intervals >= maximum_tested_intervals) {
        return;
    }
    const double q = (b - a) * 0.25;
    const double middle = a + 2 * q;
    // Parameters too close together (or too far apart) to be split in
    // floating point are accepted as they are.
    if (!(a < a + q && a + q < middle && middle < a + 3 * q && a + 3 * q < b)) return;
    ++context.tested_intervals;
    const sampled_section quarter1 = context.sampler(a + q);
    const sampled_section quarter2 = context.sampler(middle);
    const sampled_section quarter3 = context.sampler(a + 3 * q);
    if (within_deflection(start, quarter1, quarter2, quarter3, end, context.linear,
                          context.angular)) {
        return;
    }
    refine(context, a, start, middle, quarter2, depth + 1);
    context.output.push_back(middle);
    refine(context, middle, quarter2, b, end, depth + 1);
}

}  // namespace

std::vector<double> deflection_samples(std::vector<double> breakpoints,
                                       const sampler_function& sampler, double linear_deflection,
                                       double angular_deflection, double precision) {
    std::vector<double> kept = thinned(std::move(breakpoints), precision);
    if (kept.size() < 2) return kept;

    sampling_context context{sampler,
                             linear_deflection,
                             angular_deflection,
                             minimum_interval(precision, linear_deflection),
                             {}};
    context.output.reserve(kept.size());
    context.output.push_back(kept.front());
    // Each breakpoint is sampled once: the end of one interval is the start
    // of the next.
    sampled_section start = sampler(kept.front());
    for (std::size_t i = 1; i < kept.size(); ++i) {
        sampled_section end = sampler(kept[i]);
        refine(context, kept[i - 1], start, kept[i], end, 0);
        context.output.push_back(kept[i]);
        start = std::move(end);
    }
    return std::move(context.output);
}

}  // namespace korvane::geom
