#pragma once

// Visiting the instances one instance refers to through its attributes.

#include <functional>

#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane::impl {

// Calls `visit` with (held instance, attribute position) for every instance
// held in an attribute of `instance`, attributes in position order (an
// entity's attribute count, 1 for a type instance): the instance of an
// ENTITY INSTANCE value, every element of an AGGREGATE OF ENTITY INSTANCE in
// list order, every element of every inner list of an AGGREGATE OF
// AGGREGATE OF ENTITY INSTANCE in order. Other kinds are passed over.
// Handles are passed as stored: one may have expired. A lazily indexed
// instance is parsed first. An empty `visit` throws std::bad_function_call
// at the first reference; an expired `instance` throws the deleted-instance
// error.
KORVANE_INTERNAL_API void for_each_referenced_instance(
    const express::base& instance, const std::function<void(const express::base&, int)>& visit);

}  // namespace korvane::impl
