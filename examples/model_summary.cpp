// Opens an ISO 10303-21 model and prints what it holds: its schema, the
// outcome of opening, the number of entity instances and the ten entity
// types with the most instances.
//
// Usage: korvane_model_summary <model file> [<schema plugin folder> ...]
//
// Schema plugins (korvane_parse_schema_<name>.so) are looked for in the
// folders given, or else beside the library. Diagnostics go to stderr.

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korvane/parse/declaration.h"
#include "korvane/parse/exception.h"
#include "korvane/parse/file.h"
#include "korvane/parse/file_open_status.h"
#include "korvane/parse/logger.h"
#include "korvane/parse/schema_definition.h"
#include "korvane/plugin/manager.h"

namespace {

std::string schema_name(const korvane::file& model) {
    try {
        return model.schema().name();
    } catch (const korvane::exception&) {
        return "(none)";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " <model file> [<schema plugin folder> ...]\n";
        return 2;
    }
    const std::vector<std::string> plugin_folders(argv + 2, argv + argc);
    if (!plugin_folders.empty()) korvane::plugin::set_search_paths(plugin_folders);

    korvane::logger& log = korvane::logger::root();
    log.set_output(nullptr, &std::cerr);

    try {
        korvane::file model(argv[1], korvane::filetype::guess, true, log);

        std::map<const korvane::declaration*, std::size_t> per_type;
        std::size_t instances = 0;
        for (auto it = model.begin(); it != model.end(); ++it) {
            ++per_type[&it->second.declaration()];
            ++instances;
        }
        std::vector<std::pair<std::size_t, std::string>> ranked;
        for (const auto& entry : per_type) ranked.emplace_back(entry.second, entry.first->name());
        // Most instances first; equal counts by name.
        std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        if (ranked.size() > 10) ranked.resize(10);

        std::cout << "schema: " << schema_name(model) << "\n"
                  << "status: " << model.good().value() << " (" << korvane::to_string(model.good())
                  << ")\n"
                  << "instances: " << instances << "\n"
                  << "most frequent types:\n";
        for (const auto& entry : ranked) {
            std::cout << "  " << entry.second << " " << entry.first << "\n";
        }
        return model.good() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
