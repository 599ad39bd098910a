#pragma once

// The plugin search paths that the document tests open their models with.

#include <string>

#include "korvane/plugin/manager.h"
#include "tests/support/test_plugins.h"

namespace korvane::test {

// Only the schema plugins of one test folder ("good" by default).
inline void use_test_plugins(const std::string& folder = "good") {
    plugin::set_search_paths({test_plugin_directory("schema/" + folder).string()});
}

// The good test schema plugins and the IFC schema plugins, for tests that
// read both hand-written fixtures and published models.
inline void use_test_and_ifc_plugins() {
    plugin::set_search_paths(
        {test_plugin_directory("schema/good").string(), test_plugin_directory("ifc").string()});
}

}  // namespace korvane::test
