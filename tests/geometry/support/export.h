#pragma once

// The geometry test kit is a shared library of its own, linked by the tests
// and by the test plugins, so that a process has one copy of its counters.
// Its classes stay visible to plugins built with hidden symbols.
#define KORVANE_TEST_GEOMETRY_API __attribute__((visibility("default")))
