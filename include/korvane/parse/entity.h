#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane/parse/attribute.h"
#include "korvane/parse/declaration.h"

namespace korvane {

// An entity declaration: its own explicit and inverse attributes (owned),
// its supertype and subtypes (not owned), and one derived flag per attribute
// of all_attributes().
//
// Attribute positions everywhere are positions in all_attributes(): the
// root supertype's attributes first, then each level down to this entity.
// The cache behind all_attributes() is filled by the schema_definition that
// takes the entity, so reads are thread-safe afterwards.
class KORVANE_PARSE_API entity : public declaration {
  public:
    entity(const std::string& name, bool is_abstract, int index_in_schema, entity* supertype);
    ~entity() override;

    const entity* as_entity() const override { return this; }

    // Each setter copies what it is given; the entity takes ownership of the
    // attributes and inverse attributes.
    void set_subtypes(const std::vector<const entity*>& subtypes);
    void set_attributes(const std::vector<const attribute*>& attributes,
                        const std::vector<bool>& derived);
    void set_inverse_attributes(const std::vector<const inverse_attribute*>& inverse_attributes);

    bool is_abstract() const { return is_abstract_; }
    const entity* supertype() const { return supertype_; }
    const std::vector<const entity*>& subtypes() const { return subtypes_; }
    // This level's own attributes.
    const std::vector<const attribute*>& attributes() const { return attributes_; }
    // Every attribute, supertypes first.
    const std::vector<const attribute*>& all_attributes() const;
    const std::vector<bool>& derived() const { return derived_; }
    // This level's own inverse attributes.
    const std::vector<const inverse_attribute*>& inverse_attributes() const {
        return inverse_attributes_;
    }
    std::vector<const inverse_attribute*> all_inverse_attributes() const;

    std::size_t attribute_count() const;
    // korvane::exception "Attribute index out of bounds" past the end.
    const attribute* attribute_by_index(std::size_t index) const;
    // Position in all_attributes(), or -1. By name the match is exact and the
    // most derived level that has the name wins.
    std::int64_t attribute_index(const attribute* attr) const;
    std::int64_t attribute_index(const std::string& name) const;

  private:
    bool is_abstract_;
    entity* supertype_;
    std::vector<const entity*> subtypes_;
    std::vector<const attribute*> attributes_;
    mutable std::optional<std::vector<const attribute*>> all_attributes_;
    std::vector<bool> derived_;
    std::vector<const inverse_attribute*> inverse_attributes_;
};

}  // namespace korvane
