#pragma once

// Helpers of the document tests: a new in-memory document of the test
// schema, its storage, and instances rendered as short texts.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema.h"
#include "parse/document/file_state.h"
#include "parse/document/storage/in_memory_file_storage.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/test_schema.h"

namespace korvane::test {

// The name of the running test, for schema names no other test binds.
inline std::string current_test_name() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A new, empty in-memory document of the test schema, logging to a store.
struct new_document {
    new_document()
        : schema(build_test_schema(current_test_name())),
          doc(schema.get(), filetype::step_physical_file, std::string(), log.get()) {}

    const declaration* decl(const std::string& name) const {
        return schema->declaration_by_name(name);
    }
    impl::file_state& state() { return impl::file_internals::state(doc); }
    impl::in_memory_file_storage& storage() { return *state().in_memory(); }

    stored_log log;
    std::unique_ptr<schema_definition> schema;
    file doc;
};

// "#id" of an entity instance, "type:<identity>" of a type instance,
// "<expired>".
inline std::string short_name(const express::base& handle) {
    if (!handle) return "<expired>";
    // An entity instance is named by its id, #0 included (a file may name
    // one so); a type instance has no name, so its identity tells it apart.
    if (handle.id() != 0 || handle.declaration().as_entity() != nullptr)
        return "#" + std::to_string(handle.id());
    return handle.declaration().name() + ":" + std::to_string(handle.identity());
}

inline std::string short_names(const std::vector<express::base>& handles) {
    std::string text;
    for (const express::base& handle : handles) {
        if (!text.empty()) text += " ";
        text += short_name(handle);
    }
    return text;
}

// The type lists of a storage by type name: "IfcProject: #3; IfcWall: #1 #2".
inline std::string render_type_lists(const impl::in_memory_file_storage& storage) {
    std::map<std::string, std::string> lists;
    for (const auto& entry : storage.by_type)
        lists[entry.first->name()] =
            short_names(std::vector<express::base>(entry.second.begin(), entry.second.end()));
    std::string text;
    for (const auto& entry : lists) {
        if (!text.empty()) text += "; ";
        text += entry.first + ": " + entry.second;
    }
    return text;
}

// The inverse records of an id as "#referencing.attribute" in visiting order.
inline std::string render_inverses(impl::in_memory_file_storage& storage, unsigned id) {
    std::string text;
    storage.inverses.for_each_reference(id, [&](const impl::inverse_record& record) {
        if (!text.empty()) text += " ";
        text += "#" + std::to_string(record.referencing_id) + "." +
                std::to_string(record.attribute_index);
        return true;
    });
    return text;
}

}  // namespace korvane::test
