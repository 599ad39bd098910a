#pragma once

// Helpers of the query tests: documents of the test schema opened from the
// fixtures under tests/data/document or from text, and instances rendered
// as short texts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/file.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"
#include "tests/parse/document/reader_fixtures.h"
#include "tests/support/error_text.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

inline std::string document_data(const std::string& name) {
    return std::string(KORVANE_TEST_DATA_DIR) + "/document/" + name;
}

// A document of the test schema (its schema plugin) opened from a fixture
// file or from the instances of a data section.
struct opened_document {
    explicit opened_document(const std::string& fixture) {
        plugin::set_search_paths({test_plugin_directory("schema/good").string()});
        doc = std::make_unique<file>(document_data(fixture), filetype::guess, true, log.get());
    }
    static std::unique_ptr<opened_document> from_data(const std::string& instances) {
        plugin::set_search_paths({test_plugin_directory("schema/good").string()});
        const std::string text =
            "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\n"
            "FILE_NAME('','',(''),(''),'','','');\nFILE_SCHEMA(('TEST_PLUGIN_SCHEMA'));\n"
            "ENDSEC;\nDATA;\n" +
            instances + "\nENDSEC;\nEND-ISO-10303-21;\n";
        auto opened = std::unique_ptr<opened_document>(new opened_document());
        opened->doc =
            std::make_unique<file>(text.data(), static_cast<int>(text.size()), opened->log.get());
        return opened;
    }

    const declaration* decl(const std::string& name) const {
        return doc->schema().declaration_by_name(name);
    }
    express::base operator[](int id) const { return doc->instance_by_id(id); }

    stored_log log;
    std::unique_ptr<file> doc;

  private:
    opened_document() = default;
};

// "#id", the type name for an instance without id, "<empty>" for an empty
// or expired handle.
inline std::string name_of(const express::base& handle) {
    if (!handle) return "<empty>";
    if (handle.id() != 0) return "#" + std::to_string(handle.id());
    return handle.declaration().name();
}

template <typename Handle>
std::string names_of(const std::vector<Handle>& handles) {
    std::string text;
    for (const Handle& handle : handles) {
        if (!text.empty()) text += " ";
        text += name_of(handle);
    }
    return text;
}

}  // namespace korvane::test
