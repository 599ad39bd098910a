/*
 * Holds an attribute's name and optional flag, and owns its type, which the destructor deletes.
 */
#include "korvane/parse/attribute.h"

#include "korvane/parse/parameter_type.h"

namespace korvane {

attribute::attribute(const std::string& name, parameter_type* type_of_attribute, bool optional)
    : name_(name), type_of_attribute_(type_of_attribute), optional_(optional) {}

attribute::~attribute() { delete type_of_attribute_; }

}  // namespace korvane
