/*
 * Named types answer is() through their declared type; an aggregation type deletes its element
 * type when destroyed.
 */
#include "korvane/parse/parameter_type.h"

#include "korvane/parse/declaration.h"

namespace korvane {

parameter_type::~parameter_type() = default;

bool named_type::is(const declaration& target) const { return declared_type_->is(target); }

bool named_type::is(const std::string& name) const { return declared_type_->is(name); }

aggregation_type::~aggregation_type() { delete type_of_element_; }

}  // namespace korvane
