#pragma once

// The converter: pairs one mapping (abstract_mapping.h) with one kernel
// (abstract_kernel.h) for one document and turns one representation of one
// product into a native element (element.h).
//
// File map: converter.cpp (construction, the element-making functions and
// `convert`), converter_results.cpp (layer sets, materials and the space
// transparency), converter_openings.cpp (openings, world coordinates and
// unification), converter_steps.h (the internal steps they share).

#include <memory>
#include <vector>

#include "korvane/geometry/conversion/abstract_kernel.h"
#include "korvane/geometry/conversion/abstract_mapping.h"
#include "korvane/geometry/conversion/conversion_result.h"
#include "korvane/geometry/conversion/element.h"
#include "korvane/geometry/export.h"
#include "korvane/geometry/settings.h"
#include "korvane/geometry/taxonomy/item.h"
#include "korvane/geometry/taxonomy/placement.h"
#include "korvane/parse/instance.h"

namespace korvane {
class file;
class logger;
}  // namespace korvane

namespace korvane::geom {

// Converts the representations of one document's products into native
// elements.
//
// Construction settles the settings of the whole conversion: the mapping
// registry makes the mapping for the document's schema (loading its plugin
// when needed) from the caller's settings, the mapping may change its copy
// while it initialises, and the converter and the kernel then take the
// mapping's settings. From then on mapping, converter and kernel hold equal
// settings, and they never change.
//
// One representation of one product (`create_brep_for_representation_and_
// product`) becomes one element:
//   1. The kernel converts the item; when it fails the result is null and
//      the converter logs nothing.
//   2. With `apply-layersets` true and a layer set found by the mapping, the
//      kernel applies it (the layer sets of folded pairs when the mapping
//      lists any, keyed by the first instance of each pair).
//   3. Results without a style get the style of the product's material (or,
//      without one, of the material of `find_material_fallback`); without
//      any material, results without style are reported once with the
//      warning GEO031 "No material and surface styles for:" on the product.
//   4. With `force-space-transparency` set, the styled results of an
//      "IfcSpace" product (subtypes included) get a copy of their style with
//      that transparency; the style objects the mapping made are never
//      changed, so other products sharing them keep theirs. Results that
//      shared a style share its copy.
//   5. The parent id is that of the mapping's `find_parent` (-1 without; an
//      exception of the mapping is logged as the error GEO032 and leaves
//      -1).
//   6. Openings are subtracted by the kernel unless there are none,
//      `skip-openings` is true, or a positive `max-openings` is below their
//      number (then the warning GEO403 "Element has more openings than the
//      maximum allowed. Openings will not be processed for this element:"
//      on the product). Openings without a representation are dropped; when
//      none is left the results stay as they are without calling the kernel.
//      A subtraction that fails is logged on the product: GEO033 "Failed to
//      process openings for:" when the kernel returns false, GEO033 "Error
//      processing openings for: <what>:" for a std::exception, GEO034
//      "Error processing openings for:" for any other exception. A failed
//      subtraction whose output is shorter than the results is dropped: the
//      element keeps the results as they were, in local coordinates with
//      the product's placement, whatever `use-world-coords` says.
//   7. With `use-world-coords` true, every result's placement is prefixed
//      with the element placement, which becomes the identity.
//   8. With `unify-shapes` true, the kernel's unification replaces the
//      results when it succeeds; an exception is logged as the error GEO035
//      and the results stay.
//   9. The context is the representation's "RepresentationIdentifier" when
//      it is set (the empty text included), else the "ContextType" of its
//      "ContextOfItems", else the empty text. An item made from an instance
//      that is no representation (its entity has no
//      "RepresentationIdentifier", as for the shape shared by the tasks an
//      iterator merges) has the empty context.
//
// The representation id, which names the geometry of one conversion, is the
// id of the item's instance, then "-layerset-<layer set id>" (step 2),
// "-material-<material id>" (when step 3 gave the style to at least one
// result), "-openings" with "-<id>" for each opening in the mapping's order
// (when openings are processed, whether they had a representation or not,
// whether the subtraction succeeded or not) and "-world-coords" (when step 7
// moved the results).
//
// Failures that leave a function (no element is made): an item without
// instance; a representation whose identifier and context are both unset;
// exceptions of the mapping's map_instance, find_layerset, find_material,
// find_openings and of the kernel's layer-set operations (a kernel without
// them throws korvane::not_implemented_error); a material that is no style
// and a product or opening that maps to no geometry item
// (std::runtime_error "Unexpected topology"; for an opening this is
// logged as GEO033 instead); attribute reads the product cannot answer.
//
// A null placement stands for the identity wherever it is applied; the
// element keeps it null unless world coordinates replace it.
//
// Ownership: the converter owns its mapping and its kernel; the document and
// the logger are not owned and must outlive the converter. Elements belong
// to the caller; they share their native geometry (and the shapes, styles
// and placements in it) with the elements of other products made from
// them.
//
// Thread safety: one thread at a time per converter; nothing is locked. The
// kernel keeps its conversion cache and the mapping what it caches, so a
// concurrent conversion gives every thread a converter of its own, with a
// clone of the kernel (abstract_kernel::clone) and a logger of its own.
// Constructing converters concurrently is safe once the document's schema
// has its mapping registered (the first construction may load a plugin and
// must not overlap with any other use of the mapping registry). The
// document is only read; it must not change while converters read it, and
// several threads may read it only when the document allows concurrent
// reads.
class KORVANE_GEOMETRY_API converter {
  public:
    // Takes the kernel and makes the mapping for `document`'s schema from a
    // copy of `settings_value`; see above for the settings that result.
    // Failures: std::invalid_argument "No geometry kernel to convert with"
    // for a null kernel; those of the mapping registry (no mapping for the
    // schema, a plugin that fails to load, a null document).
    converter(std::unique_ptr<kernels::abstract_kernel>&& kernel, korvane::file* document,
              const geom::settings& settings_value, korvane::logger& log);
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;
    // Deletes the mapping first, then the kernel.
    ~converter();

    abstract_mapping* mapping() const { return mapping_.get(); }
    kernels::abstract_kernel* kernel() { return kernel_.get(); }
    korvane::logger& logger() const { return *logger_; }
    const geom::settings& settings() const { return settings_; }

    // The element of `product` for `item` (the mapping's item of a
    // representation) placed at `placement` (shared with the element unless
    // world coordinates replace it); null when the kernel cannot convert the
    // item. std::invalid_argument "Cannot convert a null item" for a null
    // item.
    std::unique_ptr<native_element> create_brep_for_representation_and_product(
        std::shared_ptr<taxonomy::item> item, const express::base& product,
        const std::shared_ptr<taxonomy::matrix4>& placement);
    // The same with the mapping's items of both instances: a representation
    // the mapping makes nothing of stands as an empty collection (which a
    // kernel with the default collection conversion fails to convert), the
    // placement is that of the product's item (std::runtime_error
    // "Unexpected topology" when the product maps to no geometry item).
    std::unique_ptr<native_element> create_brep_for_representation_and_product(
        const express::base& representation, const express::base& product);
    // An element of another `product` that uses the representation of
    // `processed`, sharing its native geometry and context, placed at
    // `placement`; nothing is converted again. The product's parent is
    // looked up as in step 5, with the error code GEO036. An unset Name or
    // GlobalId reads as the empty text. std::invalid_argument "No processed
    // element to reuse" when `processed` or its geometry is null.
    std::unique_ptr<native_element> create_brep_for_processed_representation(
        const express::base& product, const std::shared_ptr<taxonomy::matrix4>& placement,
        const native_element* processed);

    // The kernel's results for the mapping's item of `instance`; empty when
    // the mapping makes no item of it. std::runtime_error "Failed to convert
    // item" when the kernel cannot convert the item.
    std::vector<conversion_result> convert(const express::base& instance);

  private:
    std::unique_ptr<abstract_mapping> mapping_;
    std::unique_ptr<kernels::abstract_kernel> kernel_;
    geom::settings settings_;
    korvane::logger* logger_;
};

}  // namespace korvane::geom
