#pragma once

// Marks what the tests, the test support library and test plugins reach of
// the internals of any of the three libraries. The libraries hide every
// symbol by default and export their public API through
// KORVANE_<LIBRARY>_API; internals under this macro are exported in every
// build, so the tests link the same shared objects that are installed.
// Internal headers are never installed: the symbols are in the libraries'
// export tables (tests/package/exported_symbols/ lists them all), but no
// host is given their declarations, and they are no API.
//
// One macro for all three libraries; it sits with the plugin library, the
// one the other two build on.
#define KORVANE_INTERNAL_API __attribute__((visibility("default")))
