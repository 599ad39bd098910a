/*
 * Answers schema questions for the parameter list being read: how many parameters a declaration
 * expects, the declared type at each position, whether that type comes down to an aggregation, and
 * whether the number of values read matches. parameter_types gathers a declaration's parameters
 * once; value_parameter_type and aggregation_of then go from a position to its type, following
 * defined types to what they are defined as. Everything here only reads the schema and logs.
 */
#include "parse/document/reader/values/reader_checks.h"

#include <string>

#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/entity.h"
#include "korvane/parse/header_section_schema.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/parameter_type.h"

namespace korvane::impl {

// An entity takes its full attribute list; an enumeration gets a named type wrapping itself, so
// that it can serve as the type of parameter 0; any other declaration keeps both pointers null and
// counts as one parameter.
parameter_types::parameter_types(const declaration* decl)
    : declaration_(decl), attributes_(nullptr) {
    if (decl == nullptr) return;
    if (const entity* ent = decl->as_entity()) {
        attributes_ = &ent->all_attributes();
    } else if (decl->as_enumeration_type() != nullptr) {
        // The named type only refers to the declaration; it never changes it.
        enumeration_ = std::make_unique<named_type>(const_cast<declaration*>(decl));
    }
}

parameter_types::parameter_types(parameter_types&&) noexcept = default;
parameter_types& parameter_types::operator=(parameter_types&&) noexcept = default;
parameter_types::~parameter_types() = default;

std::size_t parameter_types::count() const noexcept {
    if (attributes_ != nullptr) return attributes_->size();
    // Example: an entity with 5 attributes gives 5, a defined type gives 1, no declaration gives
    // 0.
    return declaration_ != nullptr ? 1 : 0;
}

const parameter_type* value_parameter_type(const parameter_types& frame, std::size_t i) {
    if (const auto* attributes = frame.attributes()) {
        return i < attributes->size() ? (*attributes)[i]->type_of_attribute() : nullptr;
    }
    const declaration* decl = frame.declaration_of();
    if (i != 0 || decl == nullptr) return nullptr;
    if (const type_declaration* defined = decl->as_type_declaration()) {
        return defined->declared_type();
    }
    // For a select this is null, so its one parameter has no known type.
    return frame.enumeration_type();
}

const aggregation_type* aggregation_of(const parameter_type* type) {
    // Each pass unwraps a named type whose declaration is a defined type; it stops at a non-named
    // type, or at a named type whose declaration is missing or is no defined type. Example: A
    // defined as B, B defined as a list, gives that list's aggregation.
    while (type != nullptr) {
        const named_type* named = type->as_named_type();
        if (named == nullptr || named->declared_type() == nullptr) break;
        const type_declaration* defined = named->declared_type()->as_type_declaration();
        if (defined == nullptr) break;
        type = defined->declared_type();
    }
    return type != nullptr ? type->as_aggregation_type() : nullptr;
}

const aggregation_type* element_aggregation_of(const aggregation_type* aggregate) {
    return aggregate != nullptr ? aggregation_of(aggregate->type_of_element()) : nullptr;
}

void check_attribute_count(const declaration* decl, std::optional<std::uint32_t> instance_name,
                           std::size_t expected, std::size_t found, logger& log) {
    if (decl == nullptr || expected == found) return;
    std::string text = "Expected " + std::to_string(expected) + " attribute values, found " +
                       std::to_string(found);
    // The header section is recognised by the identity of its schema object.
    if (decl->schema() == &Header_section_schema::get_schema()) {
        log.warning("VAL", 15, text + " for header entity " + decl->name());
        return;
    }
    if (instance_name) text += " for instance #" + std::to_string(*instance_name);
    log.warning("VAL", 16, text);
}

}  // namespace korvane::impl
