/*
 * A module is a handle to one shared data record holding its metadata and an optional dynamic
 * library. Built-in modules carry metadata only, so they report not loaded and refuse library
 * access.
 */
#include "korvane/plugin/module.h"

#include <stdexcept>

#include <boost/dll/shared_library.hpp>

namespace korvane::plugin {

module::module() :data_(std::make_shared<data>()) {}

module::module(const plugin::metadata& meta) :data_(std::make_shared<data>()) {
    data_->meta = meta;
}

// Takes over an existing record, so this module shares its state with every other holder of that
// pointer.
module::module(std::shared_ptr<data> record) :data_(std::move(record)) {}

module::~module() = default;

module module::builtin(const plugin::metadata& meta) { return module(meta); }

bool module::is_loaded() const { return data_->library && data_->library->is_loaded(); }

const boost::dll::shared_library& module::library() const {
    // Built-in modules never get a library, so asking for one throws instead of dereferencing
    // null.
    if (!data_->library) throw std::runtime_error("Plugin module is not dynamic");
    return *data_->library;
}

}  // namespace korvane::plugin
