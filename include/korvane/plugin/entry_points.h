#pragma once

// What a plugin library includes to define its entry points.
//
// Every plugin exports three data symbols, each holding a pointer to one of
// its functions: korvane_plugin_abi_v2 (an abi_function),
// korvane_plugin_metadata_v1 (a metadata_function) and the registration
// entry of its kind (kind_registration_symbol), whose function type is
// given by the library that loads the kind. For example:
//
//   namespace {
//   korvane::plugin::abi_info abi() { return korvane::plugin::compiled_abi("1.0"); }
//   korvane::plugin::metadata meta() { return korvane::schema_plugin_metadata("ifc4"); }
//   void register_plugin(korvane::schema_registry& r, const korvane::plugin::module& m) {...}
//   }
//   KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::abi_function, korvane_plugin_abi_v2, &abi)
//   KORVANE_PLUGIN_ENTRY_POINT(korvane::plugin::metadata_function, korvane_plugin_metadata_v1,
//                              &meta)
//   KORVANE_PLUGIN_ENTRY_POINT(korvane::schema_registration_function,
//                              korvane_register_schema_plugin_v1, &register_plugin)
//
// Build the library with korvane_add_plugin, which the installed package
// brings (find_package(korvane); lib/cmake/korvane/KorvanePlugin.cmake, in
// the source tree cmake/KorvanePlugin.cmake); a schema plugin of an EXPRESS
// file with korvane_add_schema_plugin.

#include "korvane/plugin/abi.h"
#include "korvane/plugin/metadata.h"

namespace korvane::plugin {

using abi_function = abi_info (*)();
using metadata_function = metadata (*)();

}  // namespace korvane::plugin

// Defines one exported entry-point variable of the given function-pointer
// type, with an unmangled name, holding `function`.
#define KORVANE_PLUGIN_ENTRY_POINT(type, symbol, function)         \
    extern "C" {                                                   \
    __attribute__((visibility("default"))) type symbol = function; \
    }
