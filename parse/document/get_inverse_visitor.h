#pragma once

// The typed inverse query over the document's storage: which instances of
// an entity type (or its subtypes) refer to an instance, optionally through
// one attribute.
//
// Thread-safety: as the document's, one thread at a time (the query may
// sort or merge the in-memory inverse index).

#include <cstdint>
#include <vector>

#include "korvane/parse/instance.h"
#include "parse/model/instance_storage.h"
#include "plugin/internal_export.h"

namespace korvane {
class declaration;
class entity;
}  // namespace korvane

namespace korvane::impl {

// Applied to the document's storage, fills `result` with the instances of
// `type` or its subtypes that refer to instance `id` through the attribute
// at `attribute_index` (-1: any), as the storage's inverses_of_type answers.
// A null type applies no type filter; a declaration that is not an entity
// finds nothing. The document applies it only when it holds a storage.
struct KORVANE_INTERNAL_API get_inverse_visitor {
    std::vector<express::entity>* result;
    int attribute_index;
    std::uint32_t id;
    const declaration* type;

    void operator()(instance_storage& storage) const;

  private:
    // The entity whose references pass (null: every entity); false when the
    // type is a declaration that is not an entity, which nothing refers as.
    bool referencing(const entity*& passing) const;
};

}  // namespace korvane::impl
