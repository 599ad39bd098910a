#pragma once

// Shared by the document fuzz targets: the schemas a load may name (the test
// schema under the names of the test files, and IFC4 generated from its
// EXPRESS text), every instance of a document as text by id, and the
// references to each instance as the inverse queries answer them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/test_schemas.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/instance.h"
#include "korvane/parse/schema.h"
#include "korvane/plugin/manager.h"
#include "parse/schema_plugin/schema_builder.h"
#include "tests/schemas/schema_tables.h"

namespace korvane::fuzz {

inline void bind_document_schemas() {
    static const bool bound = [] {
        // Schema names nobody provides look for plugins in a folder that
        // holds none (an empty list would mean the default folder).
        plugin::set_search_paths({"/nonexistent/korvane-fuzz-plugins"});
        bind_test_schemas();
        static const std::unique_ptr<schema_definition> ifc4 =
            schema_tables::build_schema(schema_tables::ifc4_table());
        return true;
    }();
    (void)bound;
}

// The document a memory block loads into, with every message formatted
// into `log`'s buffer; null when the block is too large for the
// constructors' int length (over 1 MiB: a fuzz input never needs more) or
// does not open.
inline std::unique_ptr<file> opened_model(const std::uint8_t* data, std::size_t size, logger& log) {
    if (size > 1 << 20) return nullptr;
    buffer_messages(log);
    auto model = std::make_unique<file>(data, static_cast<int>(size), log);
    if (model->good() != file_open_status::opened) return nullptr;
    return model;
}

// "#id=TYPE(values)" of every instance by id; fails on an expired handle or
// an instance filed under another id than its own.
inline std::map<unsigned, std::string> instance_texts(const file& model) {
    std::map<unsigned, std::string> texts;
    for (auto it = model.begin(); it != model.end(); ++it) {
        const auto [id, instance] = *it;
        check(static_cast<bool>(instance), "an expired instance in the document");
        check(instance.id() == id, "an instance filed under another id");
        std::ostringstream text;
        instance.to_string(text, true);
        check(texts.emplace(id, text.str()).second, "two instances with one id");
    }
    return texts;
}

// The references to each instance, as the inverse queries answer them:
// "#referrer.attribute", sorted, by referenced id (instances without any
// left out).
inline std::map<unsigned, std::vector<std::string>> inverse_texts(const file& model) {
    std::map<unsigned, std::vector<std::string>> texts;
    for (auto it = model.begin(); it != model.end(); ++it) {
        const unsigned id = (*it).first;
        const std::vector<express::base> referrers = model.instances_by_reference(id);
        const std::vector<int> positions = model.get_inverse_indices_by_id(id);
        check(referrers.size() == positions.size(), "inverse answers that do not pair");
        if (referrers.empty()) continue;
        std::vector<std::string>& lines = texts[id];
        for (std::size_t k = 0; k < referrers.size(); ++k)
            lines.push_back("#" + std::to_string(referrers[k].id()) + "." +
                            std::to_string(positions[k]));
        std::sort(lines.begin(), lines.end());
    }
    return texts;
}

}  // namespace korvane::fuzz
