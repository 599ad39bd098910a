#pragma once

// Detaching an instance that is about to be removed from its document: the
// referrers that still point at it are rewritten, and the GlobalId index,
// the inverse index, the type lists and the copy map forget it. The record
// itself and its own values stay; the caller drops it afterwards.

#include "korvane/parse/instance.h"
#include "plugin/internal_export.h"

namespace korvane {
class file;
}

namespace korvane::impl {

// Whether detaching takes the instance out of its type list at once, or
// leaves that to the caller, which removes many at once (unbatch).
enum class type_list_entry { remove, keep };

// Detaches `instance` (alive, of `document`) as remove_entity does before it
// drops the record. Referrers whose ids are recorded for batch removal are
// left as they are. Exceptions of the attribute setter propagate, leaving
// the steps done so far.
KORVANE_INTERNAL_API void detach_instance(korvane::file& document, const express::base& instance,
                                          type_list_entry type_entry);

// Removes `instance` (alive, of `document`) at once, whatever batch mode
// says: an entity instance as remove_entity does, an instance of a defined
// type by dropping its record (and its keys in a database) and its copy-map
// entry. For taking back what a failed operation made.
KORVANE_INTERNAL_API void discard_instance(korvane::file& document, const express::base& instance);

}  // namespace korvane::impl
