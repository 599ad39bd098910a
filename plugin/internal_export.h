#pragma once

// Marks what the tests, the test support library and test plugins reach of
// the internals of any of the three libraries. The libraries hide every
// symbol by default and export their public API through
// KORVANE_<LIBRARY>_API; internals under this macro are exported in every
// build, so the tests link the same shared objects that are installed.
// Internal headers are never installed, so hosts cannot reach them.
//
// One macro for all three libraries; it sits with the plugin library, the
// one the other two build on.
#define KORVANE_INTERNAL_API __attribute__((visibility("default")))
