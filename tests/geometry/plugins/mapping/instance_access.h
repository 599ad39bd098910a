#pragma once

// What the test mappings (test_mapping.h, ifc4_mapping.h) share to read
// model instances: references by attribute name and type tests.
// Header-only.

#include "korvane/parse/attribute_value.h"
#include "korvane/parse/declaration.h"
#include "korvane/parse/instance.h"

namespace korvane::test {

// The instance an attribute refers to; an empty handle when it is unset.
inline express::base reference(const express::entity& instance, const char* name) {
    const attribute_value value = instance.get(name);
    if (value.isNull()) return {};
    return value;
}

// Whether the instance exists and is of `type` or a subtype of it.
inline bool is(const express::base& instance, const char* type) {
    return instance && instance.declaration().is(type);
}

}  // namespace korvane::test
