/*
 * Turns a product's representation into a native_element through a mapping and a geometry kernel.
 * Construction requires a kernel, builds the mapping from the registered implementations and hands
 * the settings the mapping settled on to the kernel. The main build runs one
 * representation_conversion through its steps in a fixed order and wraps the results, with the
 * product's name, type, GlobalId, parent id and context, in an element. Another build reuses a
 * processed element's geometry for a further product, and convert returns the kernel's raw results
 * for one instance.
 */
#include "korvane/geometry/conversion/converter.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "geometry/conversion/converter_steps.h"
#include "korvane/geometry/conversion/mapping_registry.h"
#include "korvane/geometry/conversion/representation.h"
#include "korvane/geometry/taxonomy/collections.h"
#include "korvane/geometry/taxonomy/upgrades.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/logger.h"

namespace korvane::geom {

namespace {

// Throws before any member is built, so no mapping is made for a null kernel.
std::unique_ptr<kernels::abstract_kernel> required(
    std::unique_ptr<kernels::abstract_kernel>&& kernel) {
    if (!kernel) throw std::invalid_argument("No geometry kernel to convert with");
    return std::move(kernel);
}

// The product's Name, GlobalId and entity type name, as an element takes
// them; an unset Name or GlobalId reads as the empty text.
struct product_data {
    explicit product_data(const express::entity& product)
        : name(product.get_value<std::string>("Name", "")),
          guid(product.get_value<std::string>("GlobalId", "")),
          type(product.declaration().name()) {}

    std::string name;
    std::string guid;
    std::string type;
};

}  // namespace

converter::converter(std::unique_ptr<kernels::abstract_kernel>&& kernel, korvane::file* document,
                     const geom::settings& settings_value, korvane::logger& log)
    : kernel_(required(std::move(kernel))), logger_(&log) {
    mapping_ = impl::mapping_implementations().construct(document, settings_value, log);
    // What the mapping settled on while it initialised is the conversion's.
    settings_ = mapping_->settings();
    // The kernel gets the same settings, so its cache_shapes, for one, follows what the mapping
    // chose.
    kernel_->apply_settings(settings_);
}

converter::~converter() {
    // The mapping goes first; the kernel, declared before the settings,
    // after them.
    mapping_.reset();
}

std::unique_ptr<native_element> converter::create_brep_for_representation_and_product(
    std::shared_ptr<taxonomy::item> item, const express::base& product,
    const std::shared_ptr<taxonomy::matrix4>& placement) {
    if (!item) throw std::invalid_argument("Cannot convert a null item");
    // The id starts as the item instance's id and the steps append to it: item #42 with layer set
    // 7, material #9 and opening #15 in world coordinates ends as
    // "42-layerset-7-material-9-openings-15-world-coords".
    representation_conversion conversion(*mapping_, *kernel_, *logger_, settings_, product,
                                         placement, std::to_string(item->instance.id()));
    // A failed kernel conversion gives no element rather than an exception.
    if (!conversion.convert(item)) return nullptr;
    conversion.apply_layersets();
    conversion.apply_material();
    // Runs after apply_material, so styles given by the material also get the forced transparency.
    conversion.force_space_transparency();
    const express::entity product_entity = product.as<express::entity>();
    // A failing parent lookup is logged as GEO 32 and gives -1.
    const int parent_id = parent_id_of(*mapping_, *logger_, product, 32);
    const product_data data(product_entity);
    // Also applies world coordinates, which can reset the element placement to the identity before
    // conversion.placement() is read below.
    conversion.process_openings();
    conversion.unify_shapes();

    auto geometry = std::make_shared<native>(settings_, data.type, conversion.representation_id(),
                                             conversion.results());
    auto made = std::make_unique<native_element>(
        geometry->settings(), static_cast<int>(product_entity.id()), parent_id, data.name,
        data.type, data.guid, context_of(item->instance), conversion.placement(), product_entity);
    made->geometry = std::move(geometry);
    return made;
}

std::unique_ptr<native_element> converter::create_brep_for_representation_and_product(
    const express::base& representation, const express::base& product) {
    std::shared_ptr<taxonomy::item> item = mapping_->map_instance(representation);
    // When the representation maps to nothing, an empty collection carrying the representation
    // instance is converted instead, so an element still results and its context can be read.
    if (!item) {
        auto nothing = std::make_shared<taxonomy::collection>();
        nothing->instance = representation;
        item = std::move(nothing);
    }
    // The product must map to a geom_item, else upgrade_or_throw throws; its matrix is the element
    // placement.
    const auto product_item =
        taxonomy::upgrade_or_throw<taxonomy::geom_item>(mapping_->map_instance(product));
    return create_brep_for_representation_and_product(std::move(item), product,
                                                      product_item->matrix);
}

std::unique_ptr<native_element> converter::create_brep_for_processed_representation(
    const express::base& product, const std::shared_ptr<taxonomy::matrix4>& placement,
    const native_element* processed) {
    if (!processed || !processed->geometry) {
        throw std::invalid_argument("No processed element to reuse");
    }
    const express::entity product_entity = product.as<express::entity>();
    const int parent_id = parent_id_of(*mapping_, *logger_, product, 36);
    const product_data data(product_entity);
    auto made = std::make_unique<native_element>(
        processed->geometry->settings(), static_cast<int>(product_entity.id()), parent_id,
        data.name, data.type, data.guid, processed->context, placement, product_entity);
    // The new element shares the processed geometry pointer; its placement, id and product data
    // are its own.
    made->geometry = processed->geometry;
    return made;
}

// An instance that maps to nothing gives an empty list; only a kernel failure throws.
std::vector<conversion_result> converter::convert(const express::base& instance) {
    std::vector<conversion_result> output;
    const std::shared_ptr<taxonomy::item> item = mapping_->map_instance(instance);
    if (item && !kernel_->convert(item, output)) {
        throw std::runtime_error("Failed to convert item");
    }
    return output;
}

int parent_id_of(abstract_mapping& mapping, korvane::logger& log, const express::base& product,
                 unsigned short error_code) {
    try {
        const express::base parent = mapping.find_parent(product, true);
        // An empty parent also gives -1.
        if (parent) return static_cast<int>(parent.id());
    } catch (const std::exception& e) {
        log.error("GEO", error_code, e);
    }
    return -1;
}

std::string context_of(const express::base& representation) {
    const express::entity shape = representation.as<express::entity>();
    // An item made from something other than a representation (the shape
    // that tasks merged by shape reuse share) has no context.
    const korvane::entity* declared = shape.declaration().as_entity();
    // A negative attribute index means the entity has no such attribute.
    if (!declared || declared->attribute_index("RepresentationIdentifier") < 0) return "";
    const attribute_value identifier = shape.get("RepresentationIdentifier");
    if (!identifier.isNull()) return static_cast<std::string>(identifier);
    // Reached only when the identifier is unset; the context type of the items' context is used
    // then.
    const auto context_of_items = static_cast<express::base>(shape.get("ContextOfItems"));
    const attribute_value context_type = context_of_items.as<express::entity>().get("ContextType");
    if (!context_type.isNull()) return static_cast<std::string>(context_type);
    return "";
}

taxonomy::matrix4 placement_or_identity(const std::shared_ptr<taxonomy::matrix4>& placement) {
    // Copies the pointed-to matrix.
    return placement ? *placement : taxonomy::matrix4();
}

}  // namespace korvane::geom
