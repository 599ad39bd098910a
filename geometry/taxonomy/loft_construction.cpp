// The loft through cross sections along a directrix, and the polylines of
// its sections that the adaptive sampling compares.

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "geometry/taxonomy/fixed_decimals.h"
#include "geometry/taxonomy/loft_interpolation.h"
#include "geometry/taxonomy/loft_section.h"
#include "korvane/geometry/taxonomy/deflection_sampling.h"
#include "korvane/geometry/taxonomy/function_item_evaluator.h"
#include "korvane/geometry/taxonomy/function_items.h"
#include "korvane/geometry/taxonomy/lofts.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

using taxonomy::geom_item;

namespace {

// Marks the lack of a next sample: it closes the positions list and is passed as the next
// parameter both to sampling probes and to the last final section.
constexpr double infinity = std::numeric_limits<double>::infinity();
// A range shorter than this holds no loft.
constexpr double empty_range = 1e-9;
// A face loop whose ends lie farther apart than this is closed by its first
// point again.
constexpr double open_end_distance = 1e-9;

// Checked before the sort: NaN orders neither before nor after anything,
// which breaks the ordering std::sort relies on.
void require_finite_positions(const std::vector<cross_section>& sections) {
    for (const cross_section& section : sections) {
        if (!std::isfinite(section.position)) {
            throw std::invalid_argument("Loft cross section position is not a finite number");
        }
    }
}

// Gathers the profiles into a throwaway loft so make_compatible_sections checks and rebuilds them
// together, then passes the rebuilt loft to adopt_compatible_profiles with the sorted sections.
void make_profiles_compatible(std::vector<cross_section>& sections, const settings& s) {
    taxonomy::loft profiles;
    for (const cross_section& section : sections) profiles.children.push_back(section.profile);
    adopt_compatible_profiles(sections, *profiles.make_compatible_sections(s));
}

bool any_axes(const std::vector<cross_section>& sections) {
    return std::any_of(sections.begin(), sections.end(),
                       [](const cross_section& section) { return section.axes.has_value(); });
}

// d and c, then the directrix breakpoints and the section positions between
// them.
std::vector<double> loft_breakpoints(const std::vector<cross_section>& sections,
                                     const function_item_evaluator& evaluator, double d, double c) {
    // The range ends come first; breakpoints and positions join only when strictly inside (d, c),
    // so the ends are not repeated, and the list is not sorted here. Example: d = 0, c = 10,
    // breakpoints {0, 5}, positions {-1, 2, 12} give {0, 10, 5, 2}.
    std::vector<double> result{d, c};
    const auto inside = [&](double v) { return d < v && v < c; };
    for (double b : evaluator.boundaries()) {
        if (inside(b)) result.push_back(b);
    }
    for (const cross_section& section : sections) {
        if (inside(section.position)) result.push_back(section.position);
    }
    return result;
}

}  // namespace

std::shared_ptr<taxonomy::loft> make_loft(const settings& s, express::base instance,
                                          const std::shared_ptr<taxonomy::function_item>& directrix,
                                          std::vector<cross_section>& sections, logger& log) {
    // Checked on the caller's vector before the copy; only the copy is sorted, so the caller's
    // order is never changed.
    require_finite_positions(sections);
    std::vector<cross_section> sorted = sections;
    std::sort(sorted.begin(), sorted.end());
    // Sorting keeps the count, so too few sections fail before any profile work.
    if (sorted.size() < 2) throw std::runtime_error("Loft requires at least two cross sections");
    make_profiles_compatible(sorted, s);

    auto result = std::make_shared<taxonomy::loft>();
    // Without a directrix the loft is returned empty, but only after the profile checks have run.
    if (!directrix) return result;
    const function_item_evaluator evaluator(s, directrix, logger::root());

    const loft_warnings warn{log, std::move(instance)};
    const double first = sorted.front().position;
    const double last = sorted.back().position;
    const double length = directrix->length();
    // The range is clipped to the directrix: positions -2 and 12 on a directrix of length 10 give
    // d = 0 and c = 10.
    const double d = std::max(first, 0.0);
    const double c = std::min(last, length);
    // Written so that a range that is not a number counts as empty too.
    if (!(c - d >= empty_range)) {
        // An empty range yields null after a warning, not an exception.
        warn(40, "Empty sweep domain with start at " + fixed_six(first) + " end at " +
                     fixed_six(last) + " and curve domain length " + fixed_six(length));
        return nullptr;
    }

    loft_section_context context{{}, sorted, warn, {}, s, evaluator};
    for (const cross_section& section : sorted) context.positions.push_back(section.position);
    context.positions.push_back(infinity);
    // Placements are evaluated only when some section has axes, one per sorted section, at its
    // position clamped into [d, c]: position -2 with d = 0 is evaluated at 0.
    if (any_axes(sorted)) {
        for (const cross_section& section : sorted) {
            context.placements.push_back(
                evaluator.evaluate(std::min(c, std::max(d, section.position))));
        }
    }

    // The sampling stops building sections after the first failure, but lets
    // the sampling itself finish.
    bool failed = false;
    const auto sampler = [&](double u) {
        // The sample point is the translation column of the directrix placement at u; after a
        // failure its polylines stay empty.
        sampled_section sample{evaluator.evaluate(u).topRightCorner<3, 1>(), {}};
        if (!failed) {
            const auto section = make_loft_section(context, u, infinity);
            if (section) {
                sample.polylines = section_points(section);
            } else {
                failed = true;
            }
        }
        return sample;
    };
    const std::vector<double> samples = deflection_samples(
        loft_breakpoints(sorted, evaluator, d, c), sampler,
        s.linear_deflection.value_or(settings::defaults::linear_deflection),
        s.angular_deflection.value_or(settings::defaults::angular_deflection), s.get_precision());
    // One failed section during sampling discards the whole loft.
    if (failed) return nullptr;

    for (std::size_t j = 0; j < samples.size(); ++j) {
        double next = infinity;
        if (j + 1 < samples.size()) next = samples[j + 1];
        // Each final section gets the following sample as its next parameter; any failure returns
        // null and drops the sections built so far.
        auto section = make_loft_section(context, samples[j], next);
        if (!section) return nullptr;
        result->children.push_back(std::move(section));
    }
    return result;
}

std::vector<std::vector<Eigen::Vector3d>> section_points(const std::shared_ptr<geom_item>& item) {
    std::vector<std::vector<Eigen::Vector3d>> result;
    // Face loops go through the face's placement and a lone loop through the identity; any other
    // item gives no polylines.
    const auto* f = dynamic_cast<const taxonomy::face*>(item.get());
    std::vector<std::shared_ptr<taxonomy::loop>> loops;
    if (f) {
        for (std::size_t k = 0; k < f->children.size(); ++k) loops.push_back(loop_at(*f, k));
    } else if (auto l = std::dynamic_pointer_cast<taxonomy::loop>(item)) {
        loops.push_back(std::move(l));
    }
    // The polylines measure the section's shape, not the loft's settings.
    const settings defaults;
    const Eigen::Matrix4d& m = f ? placement_value(f->matrix) : taxonomy::identity_matrix4();
    for (const auto& l : loops) {
        std::vector<Eigen::Vector3d> line;
        for (const taxonomy::point3& p : l->to_polygon(defaults)) {
            line.push_back(apply_to_point(m, p.ccomponents()));
        }
        // Empty polygons are skipped, so there may be fewer polylines than loops.
        if (line.empty()) continue;
        // Only face loops with no closed flag are closed here, and only when their ends lie more
        // than 1e-9 apart, so a ring is not doubled.
        if (f && !l->closed && (line.front() - line.back()).norm() > open_end_distance) {
            line.push_back(line.front());
        }
        result.push_back(std::move(line));
    }
    return result;
}

}  // namespace korvane::geom
