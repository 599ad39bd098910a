/*
 * Gives the text of an enumeration reference by asking its enumeration declaration for the item at
 * the stored index.
 */
#include "korvane/parse/value_types.h"

#include "korvane/parse/declaration.h"

namespace korvane {

const char* enumeration_reference::value() const { return enumeration_->lookup_enum_value(index_); }

}  // namespace korvane
