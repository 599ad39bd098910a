#pragma once

// The steps of one conversion of a representation for a product, in the
// order the converter takes them (korvane/geometry/conversion/converter.h describes
// what each does). Internal.

#include <memory>
#include <string>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/parse/instance.h"

namespace korvane {
class logger;
}

namespace korvane::geom {

// What one conversion builds up: the results, the element placement and the
// representation id. Holds the mapping, kernel, logger and settings of its
// converter by reference; lives for one call.
class representation_conversion {
  public:
    representation_conversion(abstract_mapping& mapping, kernels::abstract_kernel& kernel,
                              korvane::logger& log, const geom::settings& settings_value,
                              const express::base& product,
                              std::shared_ptr<taxonomy::matrix4> placement,
                              std::string representation_id);

    // The kernel's conversion of `item` into the results; false when it
    // fails.
    bool convert(const std::shared_ptr<taxonomy::item>& item);

    // converter_results.cpp
    void apply_layersets();
    void apply_material();
    void force_space_transparency();

    // converter_openings.cpp; world coordinates are applied here too, to
    // whichever results the opening step keeps.
    void process_openings();
    void unify_shapes();

    const std::vector<conversion_result>& results() const { return results_; }
    const std::shared_ptr<taxonomy::matrix4>& placement() const { return placement_; }
    const std::string& representation_id() const { return representation_id_; }

  private:
    // Whether the openings found are to be subtracted (GEO403 when there
    // are too many).
    bool openings_wanted(const std::vector<express::base>& openings);
    // The kernel's subtraction into `output`; false when it failed (logged).
    bool subtract_openings(const std::vector<express::base>& openings,
                           std::vector<conversion_result>& output);
    // An opening's geometry and placement; a null item when the opening has
    // no representation.
    std::pair<std::shared_ptr<taxonomy::item>, taxonomy::matrix4> map_opening(
        const express::base& opening);
    // Prefixes every placement of `list` with the element placement, which
    // becomes the identity, when `use-world-coords` is true.
    void apply_world_coordinates(std::vector<conversion_result>& list);

    abstract_mapping& mapping_;
    kernels::abstract_kernel& kernel_;
    korvane::logger& logger_;
    const geom::settings& settings_;
    express::base product_;
    express::entity product_entity_;
    std::shared_ptr<taxonomy::matrix4> placement_;
    std::string representation_id_;
    std::vector<conversion_result> results_;
};

// The id of the parent the mapping finds for `product`, -1 when none; an
// exception of the mapping is logged as an error with `error_code` (of
// category GEO) and gives -1.
int parent_id_of(abstract_mapping& mapping, korvane::logger& log, const express::base& product,
                 unsigned short error_code);

// The representation's "RepresentationIdentifier" when set, else the
// "ContextType" of its "ContextOfItems" when set, else the empty text; the
// empty text too for an instance whose entity has no
// "RepresentationIdentifier" (it is no representation).
std::string context_of(const express::base& representation);

// A copy of `placement`, or an identity when it is null.
taxonomy::matrix4 placement_or_identity(const std::shared_ptr<taxonomy::matrix4>& placement);

}  // namespace korvane::geom
