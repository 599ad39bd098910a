#pragma once

// KORVANE_ADDRESS_SANITIZER is defined when the address sanitizer builds this
// source: the memory the library maps itself is then poisoned where the
// sanitizer cannot see it, or comes from the heap, so that reads past an end
// are still reported. GCC says so with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KORVANE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif
