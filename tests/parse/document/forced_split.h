#pragma once

// Forcing the loads of a test to be read in parts on several threads.

#include <cstddef>

#include "parse/document/reader/workers/load_threads.h"

namespace korvane::test {

// Forces every load while it lives to split at every instance boundary
// and read the parts on `workers` threads beside the caller's.
class forced_split {
  public:
    explicit forced_split(std::size_t workers, bool every_instance = true) {
        impl::load_split_override forced;
        forced.every_instance = every_instance;
        forced.workers = workers;
        impl::set_load_split_override(forced);
    }
    ~forced_split() { impl::set_load_split_override({}); }
    forced_split(const forced_split&) = delete;
    forced_split& operator=(const forced_split&) = delete;
};

}  // namespace korvane::test
