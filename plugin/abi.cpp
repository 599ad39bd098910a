/*
 * Decides whether a plugin may be loaded by comparing the ABI description it reports with the
 * host's own: validate_abi builds the host description, compatible requires every field to be
 * equal, and any mismatch throws std::runtime_error with a message naming both sides.
 */
#include "korvane/plugin/abi.h"

#include <stdexcept>

namespace korvane::plugin {

namespace {

std::string flag(bool value) { return value ? "1" : "0"; }

// Equality only, never an order or a range, so a plugin with a newer api number is refused just as
// an older one is.
bool compatible(const abi_info& plugin, const abi_info& host) {
    return plugin.api == host.api && plugin.pointer_size == host.pointer_size &&
           plugin.debug == host.debug && plugin.safe_instance == host.safe_instance &&
           plugin.compiler == host.compiler && plugin.compiler_version == host.compiler_version;
}

std::string mismatch_message(const abi_info& plugin, const abi_info& host) {
    return "Incompatible plugin ABI (plugin api " + std::to_string(plugin.api) + ", host api " +
           std::to_string(host.api) + ") (plugin compiler " + plugin.compiler + " " +
           plugin.compiler_version + ", host compiler " + host.compiler + " " +
           host.compiler_version + ") (plugin pointer size " + std::to_string(plugin.pointer_size) +
           ", host pointer size " + std::to_string(host.pointer_size) + ") (plugin debug " +
           flag(plugin.debug) + ", host debug " + flag(host.debug) + ") (plugin safe instance " +
           flag(plugin.safe_instance) + ", host safe instance " + flag(host.safe_instance) + ")";
}

}  // namespace

abi_info host_abi(bool safe_instance) {
    // The libraries are always built for release use, so debug stays false
    // whatever the build type.
    abi_info abi = compiled_abi(KORVANE_PLUGIN_VERSION_TEXT);
    abi.safe_instance = safe_instance;
    return abi;
}

void validate_abi(const abi_info& plugin) {
    // The host side always claims safe_instance, so a plugin that reports false fails here.
    const abi_info host = host_abi(true);
    if (!compatible(plugin, host)) throw std::runtime_error(mismatch_message(plugin, host));
}

}  // namespace korvane::plugin
