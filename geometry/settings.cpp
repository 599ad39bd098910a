#include "korvane/geometry/settings.h"

#include <stdexcept>
#include <string>

namespace korvane::geom {

// The integer members are 32-bit in the plugin interface.
static_assert(sizeof(int) == 4, "settings hold 32-bit integers as int");

void settings::throw_not_set(const char* name) {
    // A null name still gives the message rather than undefined behaviour.
    throw std::runtime_error(std::string("Setting '") + (name ? name : "") +
                             "' is not set and has no default");
}

}  // namespace korvane::geom
