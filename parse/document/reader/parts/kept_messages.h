#pragma once

// Messages a part's reader kept in a logger of its own (the stored
// format), said again on the load's logger once the part is filed in file
// order, as they were said.

#include "plugin/internal_export.h"

namespace korvane {
class logger;
struct log_message;
}  // namespace korvane

namespace korvane::impl {

// Says `message` again on `log`, with its severity, code and text.
KORVANE_INTERNAL_API void replay_kept_message(korvane::logger& log, const log_message& message);

}  // namespace korvane::impl
