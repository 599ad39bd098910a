#pragma once

#include <string>

#include "korvane/parse/export.h"

namespace korvane {

class parameter_type;
class entity;

// An explicit attribute of an entity; owns its parameter type.
class KORVANE_PARSE_API attribute {
  public:
    attribute(const std::string& name, parameter_type* type_of_attribute, bool optional);
    attribute(const attribute&) = delete;
    attribute& operator=(const attribute&) = delete;
    ~attribute();

    const std::string& name() const { return name_; }
    const parameter_type* type_of_attribute() const { return type_of_attribute_; }
    bool optional() const { return optional_; }

  private:
    std::string name_;
    parameter_type* type_of_attribute_;
    bool optional_;
};

// An inverse attribute: the instances of entity_reference whose attribute
// attribute_reference points to the instance. An upper bound of -1 is
// unbounded; unspecified_type marks an inverse that is not an aggregate.
class KORVANE_PARSE_API inverse_attribute {
  public:
    enum aggregate_type { bag_type, set_type, unspecified_type };

    inverse_attribute(const std::string& name, aggregate_type type, int bound1, int bound2,
                      const entity* entity_reference, const attribute* attribute_reference)
        : name_(name),
          type_(type),
          bound1_(bound1),
          bound2_(bound2),
          entity_reference_(entity_reference),
          attribute_reference_(attribute_reference) {}
    inverse_attribute(const inverse_attribute&) = delete;
    inverse_attribute& operator=(const inverse_attribute&) = delete;

    const std::string& name() const { return name_; }
    aggregate_type type_of_aggregation() const { return type_; }
    int bound1() const { return bound1_; }
    int bound2() const { return bound2_; }
    const entity* entity_reference() const { return entity_reference_; }
    const attribute* attribute_reference() const { return attribute_reference_; }

  private:
    std::string name_;
    aggregate_type type_;
    int bound1_;
    int bound2_;
    const entity* entity_reference_;
    const attribute* attribute_reference_;
};

}  // namespace korvane
