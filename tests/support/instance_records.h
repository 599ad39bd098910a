#pragma once

#include <memory>

#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/instance_data.h"

namespace korvane::test {

// A record of `decl` holding its values in memory, without document: one
// unset slot per attribute of an entity (derived ones then marked), one slot
// for any other declaration.
std::shared_ptr<instance_data> make_record(const declaration& decl, unsigned id = 0);

// The same with a given number of slots.
std::shared_ptr<instance_data> make_record(const declaration& decl, unsigned id, std::size_t slots);

}  // namespace korvane::test
