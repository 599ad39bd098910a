/*
 * Finds the folder of the loaded file that contains a given address, using dladdr. Throws when the
 * address resolves to no file or to an empty file name.
 */
#include <dlfcn.h>

#include <stdexcept>

#include "korvane/plugin/manager.h"

namespace korvane::plugin {

std::filesystem::path module_directory(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        throw std::runtime_error("Unable to resolve module path");
    }
    if (info.dli_fname[0] == '\0') throw std::runtime_error("Unable to read module filename");
    return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace korvane::plugin
