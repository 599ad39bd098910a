/*
 * Subtracts a product's openings from its conversion results and applies world coordinates.
 * process_openings asks the mapping for openings, checks through openings_wanted whether to use
 * them, extends the representation id and lets the kernel subtract the mapped openings; world
 * coordinates then go onto whichever list is kept. unify_shapes optionally replaces the results
 * with the kernel's unified ones.
 */
#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "geometry/conversion/converter_steps.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

// A positive `max-openings` below the number of openings; a negative value
// sets no limit, like 0.
bool too_many_openings(const settings& s, std::size_t count) {
    // With a limit of 5, six openings are too many and five are not; a limit of 0 or -1 never
    // gives too many.
    const int limit = s.max_openings.value_or(0);
    return limit > 0 && count > static_cast<std::size_t>(limit);
}

}  // namespace

void representation_conversion::process_openings() {
    const std::vector<express::base> openings = mapping_.find_openings(product_);
    // World coordinates apply even when no openings are processed.
    if (!openings_wanted(openings)) {
        apply_world_coordinates(results_);
        return;
    }
    // The id grows before the subtraction, so "42" with openings #15 and #16 becomes
    // "42-openings-15-16", and it keeps the suffix even when a failed subtraction is dropped.
    representation_id_ += "-openings";
    for (const express::base& opening : openings) {
        representation_id_ += "-" + std::to_string(opening.id());
    }
    std::vector<conversion_result> output;
    const bool subtracted = subtract_openings(openings, output);
    // A failed subtraction that lost results is dropped: the results stay
    // as they were, in local coordinates.
    if (!subtracted && output.size() < results_.size()) return;
    // Reached on success, or on a failure whose output has at least as many results as before,
    // such as 3 in and 3 out.
    apply_world_coordinates(output);
    results_ = std::move(output);
}

bool representation_conversion::openings_wanted(const std::vector<express::base>& openings) {
    if (openings.empty() || settings_.skip_openings.value_or(false)) return false;
    if (too_many_openings(settings_, openings.size())) {
        logger_.warning("GEO", 403,
                        "Element has more openings than the maximum allowed. Openings will not "
                        "be processed for this element:",
                        product_);
        return false;
    }
    return true;
}

bool representation_conversion::subtract_openings(const std::vector<express::base>& openings,
                                                  std::vector<conversion_result>& output) {
    try {
        kernels::abstract_kernel::opening_list pairs;
        // map_opening may throw from upgrade_or_throw; that is caught below as GEO 33.
        for (const express::base& opening : openings) pairs.push_back(map_opening(opening));
        // Openings without a representation are dropped.
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                                   [](const auto& pair) { return !pair.first; }),
                    pairs.end());
        // With none left the results are copied unchanged and count as a success.
        if (pairs.empty()) {
            output = results_;
            return true;
        }
        if (kernel_.process_openings(product_entity_, pairs, results_,
                                     placement_or_identity(placement_), output)) {
            return true;
        }
        logger_.error("GEO", 33, "Failed to process openings for:", product_);
    } catch (const std::exception& e) {
        logger_.error("GEO", 33, std::string("Error processing openings for: ") + e.what() + ":",
                      product_);
    } catch (...) {
        // Exceptions that are no std::exception are logged as GEO 34.
        logger_.error("GEO", 34, "Error processing openings for:", product_);
    }
    return false;
}

std::pair<std::shared_ptr<taxonomy::item>, taxonomy::matrix4>
representation_conversion::map_opening(const express::base& opening) {
    const auto opening_item =
        taxonomy::upgrade_or_throw<taxonomy::geom_item>(mapping_.map_instance(opening));
    const express::base representation = mapping_.find_representation(opening);
    if (!representation) return {nullptr, taxonomy::matrix4()};
    // A null opening matrix reads as the identity.
    return {mapping_.map_instance(representation), placement_or_identity(opening_item->matrix)};
}

void representation_conversion::apply_world_coordinates(std::vector<conversion_result>& list) {
    if (!settings_.use_world_coords.value_or(false)) return;
    const std::shared_ptr<taxonomy::matrix4> element_placement =
        placement_ ? placement_ : std::make_shared<taxonomy::matrix4>();
    for (conversion_result& result : list) result.prepend(element_placement);
    // The element placement becomes the identity, so it is not applied a second time on top of the
    // results' placements.
    placement_ = std::make_shared<taxonomy::matrix4>();
    representation_id_ += "-world-coords";
}

void representation_conversion::unify_shapes() {
    if (!settings_.unify_shapes.value_or(false)) return;
    try {
        std::vector<conversion_result> unified;
        // A false from the kernel leaves the results as they were; an exception is logged as GEO
        // 35 and does the same.
        if (kernel_.unify_shapes(results_, unified)) results_ = std::move(unified);
    } catch (const std::exception& e) {
        logger_.error("GEO", 35, e);
    }
}

}  // namespace korvane::geom
