#pragma once

// What the schema says about the values of one parameter list while it is
// read: the declared type of each parameter, the aggregation an opening
// parenthesis starts, and the check of the number of values read.
//
// Everything here only reads the schema (read-only once built) and logs;
// any thread, one parameter list at a time per object.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "plugin/internal_export.h"

namespace korvane {
class aggregation_type;
class attribute;
class declaration;
class logger;
class named_type;
class parameter_type;
}  // namespace korvane

namespace korvane::impl {

// The parameters of one declaration as a parameter list reads them: every
// attribute of an entity (supertypes first); one parameter for any other
// declaration, typed by what a defined type is defined as, or by the
// enumeration itself (through a named type this record owns); none without
// a declaration. A select has one parameter of no known type.
//
// Owns the named type of an enumeration; movable, not copyable.
class KORVANE_INTERNAL_API parameter_types {
  public:
    explicit parameter_types(const declaration* decl);
    parameter_types(parameter_types&&) noexcept;
    parameter_types& operator=(parameter_types&&) noexcept;
    ~parameter_types();

    const declaration* declaration_of() const noexcept { return declaration_; }
    // The entity's attributes, or null when the declaration is no entity.
    const std::vector<const attribute*>* attributes() const noexcept { return attributes_; }
    // The named type that stands for an enumeration declaration, or null.
    const named_type* enumeration_type() const noexcept { return enumeration_.get(); }
    // The number of parameters the declaration expects.
    std::size_t count() const noexcept;

  private:
    const declaration* declaration_;
    const std::vector<const attribute*>* attributes_;
    std::unique_ptr<named_type> enumeration_;
};

// The declared type of parameter i, or null: the type of attribute i for an
// entity (null past the last attribute); for parameter 0 of any other
// declaration what a defined type is defined as, or the enumeration's named
// type; null in every other case.
KORVANE_INTERNAL_API const parameter_type* value_parameter_type(const parameter_types& frame,
                                                                std::size_t i);

// The aggregation a type stands for once defined types are followed; null
// for a null type, a simple type, or a named entity, select or enumeration.
KORVANE_INTERNAL_API const aggregation_type* aggregation_of(const parameter_type* type);

// The aggregation that an element of the given aggregation is; null for a
// null aggregation.
KORVANE_INTERNAL_API const aggregation_type* element_aggregation_of(
    const aggregation_type* aggregate);

// Warns when a parameter list held another number of values than its
// declaration expects: VAL015 "Expected <e> attribute values, found <f> for
// header entity <name>" for the header-section entities, otherwise VAL016
// "Expected <e> attribute values, found <f>" followed by " for instance #<n>"
// when the instance name is known. Nothing for a null declaration or equal
// counts. The message concerns no instance.
KORVANE_INTERNAL_API void check_attribute_count(const declaration* decl,
                                                std::optional<std::uint32_t> instance_name,
                                                std::size_t expected, std::size_t found,
                                                logger& log);

}  // namespace korvane::impl
