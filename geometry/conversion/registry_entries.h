#pragma once

// The entries of the registries that keep, per lower-cased name, a plugin
// module, an info record with the name as bound and a factory (kernels,
// trees). Internal to the library.

#include <map>
#include <string>
#include <utility>

#include "geometry/conversion/registry_names.h"
#include "korvane/plugin/module.h"

namespace korvane::geom::impl {

// Binds the factory, info and module under the info's name lower-cased,
// replacing all three when the name is bound already.
template <class Entry, class Info, class Factory>
void bind_entry(std::map<std::string, Entry>& entries, const Info& info, Factory factory,
                const plugin::module& module) {
    Entry& bound = entries[lower_cased(info.name)];
    // The factory first: the earlier one may live in the plugin that the
    // earlier module keeps loaded.
    bound.factory = std::move(factory);
    bound.info = info;
    bound.module = module;
}

// The entry bound under the lower-cased name, or null.
template <class Entry>
const Entry* find_entry(const std::map<std::string, Entry>& entries, const std::string& name) {
    const auto found = entries.find(lower_cased(name));
    return found == entries.end() ? nullptr : &found->second;
}

}  // namespace korvane::geom::impl
