#pragma once

#include <string>

#include "korvane/parse/schema.h"

namespace korvane::test {

// Renders a built schema as text, one declaration after another in index
// order, so that a test can compare a whole schema with a literal:
//
//   #4 SmpLength = REAL
//   #9 SmpShape = ENUMERATION (ROUND, SQUARE)
//   #12 SmpWall = ABSTRACT ENTITY SUBTYPE OF SmpElement
//     Corners : OPTIONAL LIST [1:?] OF SmpPoint
//     INVERSE Bags : BAG [1:?] OF SmpVoids FOR RelatedElements
//     SUBTYPES SmpCurvedWall
//     DERIVED 1 Name
//
// Named types show the name of the declaration they point to; DERIVED lists
// the flagged positions of all_attributes() with the attribute names.
std::string schema_text(const schema_definition& schema);

// One parameter type in the notation above ("LIST [1:?] OF SmpPoint").
std::string type_text(const parameter_type& type);

// One inverse attribute without its name ("BAG [1:?] OF SmpVoids FOR
// RelatedElements").
std::string inverse_text(const inverse_attribute& inverse);

// The flagged positions of an entity's derived flags with the attribute
// names ("1 Name, 2 Placement"); empty when none is set.
std::string derived_text(const entity& ent);

}  // namespace korvane::test
