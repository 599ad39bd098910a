#pragma once

// The key of one attribute value of a record in a model database.

#include <cstdint>
#include <string>

namespace korvane {
class declaration;
}

namespace korvane::impl {

// The header attribute key for a declaration of the header-section schema
// (whose entities have one instance each, so `number` is not used), the
// instance attribute key of (declaration is an entity, number, index)
// otherwise.
std::string attribute_key(const declaration& decl, std::uint64_t number, std::uint64_t index);

}  // namespace korvane::impl
