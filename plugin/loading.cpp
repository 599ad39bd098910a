#include <stdexcept>

#include <boost/dll/shared_library.hpp>

#include "korvane/plugin/abi.h"
#include "korvane/plugin/entry_points.h"
#include "korvane/plugin/manager.h"
#include "plugin/library_file_check.h"

namespace korvane::plugin {

namespace {

// Reads the function pointer a plugin stores in an entry symbol; a symbol
// holding null is refused before anything calls through it.
template <typename Function>
Function entry_function(const boost::dll::shared_library& library, const char* symbol,
                        const std::filesystem::path& path) {
    Function function = library.get<Function>(symbol);
    if (function == nullptr) {
        throw std::runtime_error(std::string("Null plugin entry point ") + symbol + " in " +
                                 path.string());
    }
    return function;
}

}  // namespace

// The library's own directory is searched for its dependencies through the
// RPATH $ORIGIN every plugin is linked with; no load flag is needed for it.
module manager::load(const std::filesystem::path& path) const {
    // A file the loader would fault on, or wait on, never reaches it.
    impl::check_library_file(path);
    // The only owner until the module is made: any throw below unloads it.
    auto library = std::make_shared<boost::dll::shared_library>(
        path, boost::dll::load_mode::load_with_altered_search_path);

    if (!library->has(abi_symbol)) {
        throw std::runtime_error("Incompatible plugin ABI: expected korvane_plugin_abi_v2 in " +
                                 path.string());
    }
    validate_abi(entry_function<abi_function>(*library, abi_symbol, path)());

    auto record = std::make_shared<module::data>();
    record->meta = entry_function<metadata_function>(*library, metadata_symbol, path)();
    record->path = path;
    record->library = std::move(library);
    return module(std::move(record));
}

}  // namespace korvane::plugin
