#pragma once

#include <cstdint>
#include <string>

#include "korvane/plugin/export.h"

// The compiler family and full version of the code that includes this
// header, as fixed texts: "gcc" 12.2.0 gives "gcc" and "120200". A host and
// a plugin built with the same compiler report the same texts.
#if defined(__clang__)
#define KORVANE_PLUGIN_COMPILER "clang"
#define KORVANE_PLUGIN_COMPILER_VERSION_NUMBER \
    (__clang_major__ * 10000 + __clang_minor__ * 100 + __clang_patchlevel__)
#elif defined(__GNUC__)
#define KORVANE_PLUGIN_COMPILER "gcc"
#define KORVANE_PLUGIN_COMPILER_VERSION_NUMBER \
    (__GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__)
#else
#error "korvane plugins are built with gcc or clang"
#endif

namespace korvane::plugin {

// The record a plugin reports about how it was built; the host refuses a
// plugin whose record differs from its own (see validate_abi).
//
// A plain value: copied and moved member by member, no shared state. A
// default-constructed record never passes validation: a plugin fills every
// field (compiled_abi() gives the record of the code being compiled).
struct abi_info {
    std::uint32_t api = 2;
    std::uint32_t pointer_size = 8;
    bool debug = false;
    bool safe_instance = false;
    std::string compiler;
    std::string compiler_version;
    // Informational only; never compared.
    std::string version;
};

// The record of the code that includes this header, for a safe instance:
// what a plugin returns from its ABI entry point. `version` is the plugin's
// own version text.
inline abi_info compiled_abi(const std::string& version) {
    abi_info abi;
    abi.pointer_size = static_cast<std::uint32_t>(sizeof(void*));
    abi.safe_instance = true;
    abi.compiler = KORVANE_PLUGIN_COMPILER;
    abi.compiler_version = std::to_string(KORVANE_PLUGIN_COMPILER_VERSION_NUMBER);
    abi.version = version;
    return abi;
}

// The record of the running host, with the given safe-instance flag. Fixed
// when korvane_plugin was built; never fails.
KORVANE_PLUGIN_API abi_info host_abi(bool safe_instance);

// Returns when `plugin` equals host_abi(true) in api, pointer_size, debug,
// safe_instance, compiler and compiler_version (case-sensitive); otherwise
// throws std::runtime_error "Incompatible plugin ABI" followed by the five
// groups of plugin and host values.
KORVANE_PLUGIN_API void validate_abi(const abi_info& plugin);

}  // namespace korvane::plugin
