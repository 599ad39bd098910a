# Compiler settings shared by every target of the project.

# Sanitizers apply to everything built here, plugins included, so that a
# plugin loaded by an instrumented test is instrumented too.
# ThreadSanitizer ("thread") cannot be combined with AddressSanitizer; it
# needs every thread-touching library instrumented or suppressed (RocksDB
# from the distribution is not: tests/tsan_suppressions.txt).
if(KORVANE_SANITIZE)
  if("thread" IN_LIST KORVANE_SANITIZE AND "address" IN_LIST KORVANE_SANITIZE)
    message(FATAL_ERROR "KORVANE_SANITIZE: 'thread' and 'address' cannot be used together")
  endif()
  string(REPLACE ";" "," _korvane_sanitizers "${KORVANE_SANITIZE}")
  add_compile_options(-fsanitize=${_korvane_sanitizers} -fno-omit-frame-pointer)
  if("undefined" IN_LIST KORVANE_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${_korvane_sanitizers})
endif()

# Warnings are for our own targets only: consumers of the installed headers
# never inherit them.
function(korvane_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# libFuzzer comes with clang only.
if(KORVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVANE_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++); "
                      "other compilers build the fuzz targets as replay programs")
endif()
