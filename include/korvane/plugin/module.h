#pragma once

#include <filesystem>
#include <memory>

#include "korvane/plugin/export.h"
#include "korvane/plugin/metadata.h"

namespace boost::dll {
class shared_library;
}

namespace korvane {
class schema_registry;
}

namespace korvane::geom::impl {
struct plugin_entries;
}

namespace korvane::plugin {

class manager;

// The handle through which the system holds a plugin: its metadata, the
// path it was loaded from and the loaded library. A module made from
// metadata alone stands for a provider compiled into the host (built-in)
// and has no library.
//
// Ownership: all copies share one record; the library stays loaded while
// any copy lives and is unloaded with the last one, whatever order copies
// go in. Anything obtained from the plugin is valid only that long.
// Thread safety: the shared counts are atomic and the record never changes
// after creation, so copies may be made, read and destroyed on any thread;
// one module object is not assigned on one thread while used on another.
// A moved-from module holds no record: only assign to it or destroy it.
class KORVANE_PLUGIN_API module {
  public:
    struct data {
        plugin::metadata meta;
        // Exactly as given to manager::load; empty for a built-in module.
        std::filesystem::path path;
        // Null for a built-in or default module.
        std::shared_ptr<boost::dll::shared_library> library;
    };

    // Default metadata (kind 2, empty texts), no path, no library.
    module();
    // A built-in module: a copy of the metadata, no path, no library.
    explicit module(const plugin::metadata& meta);
    static module builtin(const plugin::metadata& meta);

    module(const module&) = default;
    module(module&&) noexcept = default;
    module& operator=(const module&) = default;
    module& operator=(module&&) noexcept = default;
    ~module();

    const plugin::metadata& meta() const { return data_->meta; }
    const std::filesystem::path& path() const { return data_->path; }
    bool is_dynamic() const { return data_->library != nullptr; }
    bool is_loaded() const;

  private:
    friend class manager;
    // Loaders read a plugin's registration entry point through the library:
    // the schema registry and the loaders of the geometry registries.
    friend class korvane::schema_registry;
    friend struct korvane::geom::impl::plugin_entries;

    explicit module(std::shared_ptr<data> record);

    // std::runtime_error "Plugin module is not dynamic" without a library.
    const boost::dll::shared_library& library() const;

    std::shared_ptr<data> data_;
};

}  // namespace korvane::plugin
