#pragma once

// Shared by the fuzz targets: what a target reports when a property it
// checks does not hold (a line on stderr and an abort, which libFuzzer and
// the replay main treat as a crash, keeping the input), and a logger that
// formats every message into its own buffer, so that the text of messages
// about broken input is built too, and nothing is printed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "korvane/parse/logger.h"

// The entry point each target defines, under libFuzzer's name; the replay
// main or libFuzzer calls it once per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace korvane::fuzz {

[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

inline void check(bool holds, const char* what) {
    if (!holds) fail(what);
}

// Fails with both lists of lines when they differ.
inline void check_equal(const std::vector<std::string>& expected,
                        const std::vector<std::string>& found, const char* what) {
    if (expected == found) return;
    std::string both = what;
    for (const std::string& line : expected) both += "\n  expected: " + line;
    for (const std::string& line : found) both += "\n  found:    " + line;
    fail(both);
}

inline void buffer_messages(logger& log) {
    log.set_output(static_cast<std::ostream*>(nullptr), static_cast<std::ostream*>(nullptr));
}

}  // namespace korvane::fuzz
