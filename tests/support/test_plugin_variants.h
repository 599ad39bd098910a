#pragma once

// What the test plugins share to build their broken variants from one
// source. A plugin source includes this header and compiles with, to
// change its metadata,
//   METADATA_KIND      the kind its metadata gives
//   METADATA_ID        the id its metadata gives
// and to break one entry point at most one of:
//   BAD_ABI            its ABI record names another plugin interface (api 1)
//   NULL_REGISTRATION  its registration entry point holds null
//   OMIT_REGISTRATION  it has no registration entry point (build it with
//                      korvane_add_plugin's UNCHECKED_ENTRY_POINTS)

#include "korvane/plugin/entry_points.h"

namespace korvane::test {

// The ABI record of the plugin being compiled, refused by every host when
// BAD_ABI is defined.
inline plugin::abi_info test_plugin_abi(const char* version) {
    plugin::abi_info abi = plugin::compiled_abi(version);
#ifdef BAD_ABI
    abi.api = 1;
#endif
    return abi;
}

// `meta` with the kind and id the variant names instead, if any.
inline plugin::metadata test_plugin_metadata(plugin::metadata meta) {
#ifdef METADATA_KIND
    meta.kind = METADATA_KIND;
#endif
#ifdef METADATA_ID
    meta.id = METADATA_ID;
#endif
    return meta;
}

}  // namespace korvane::test

// Defines the registration entry point `symbol` of type `type` holding
// `function`, or null, or nothing, as the variant asks.
#if defined(NULL_REGISTRATION)
#define KORVANE_TEST_REGISTRATION_ENTRY(type, symbol, function) \
    KORVANE_PLUGIN_ENTRY_POINT(type, symbol, nullptr)
#elif defined(OMIT_REGISTRATION)
#define KORVANE_TEST_REGISTRATION_ENTRY(type, symbol, function)
#else
#define KORVANE_TEST_REGISTRATION_ENTRY(type, symbol, function) \
    KORVANE_PLUGIN_ENTRY_POINT(type, symbol, function)
#endif
