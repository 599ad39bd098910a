#pragma once

// The streamers over the paged file and over pushed pages, which the library
// drives from inside (the document's loader); the public header exports the
// whole-file one only.

#include "korvane/parse/instance_streamer.h"
#include "plugin/internal_export.h"

namespace korvane {

extern template class KORVANE_INTERNAL_API instance_streamer<file_reader<paged_file_impl>>;
extern template class KORVANE_INTERNAL_API instance_streamer<file_reader<pushed_sequential_impl>>;

}  // namespace korvane
