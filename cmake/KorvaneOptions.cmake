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

# Warnings are for our own targets only (korvane_set_warnings): consumers of
# the installed headers never inherit them, nor -Werror (KORVANE_WERROR,
# which the test scripts turn on).
set(_KORVANE_WARNINGS
  -Wall -Wextra -Wno-unused-parameter
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wpedantic -Wcast-align -Wformat=2
  -Wextra-semi)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND _KORVANE_WARNINGS -Wmissing-declarations -Wduplicated-cond -Wlogical-op)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND _KORVANE_WARNINGS -Wmissing-prototypes)
endif()

# korvane_set_warnings(<target>)
function(korvane_set_warnings target)
  set(warnings ${_KORVANE_WARNINGS})
  if(KORVANE_WERROR)
    list(APPEND warnings -Werror)
  endif()
  target_compile_options(${target} PRIVATE ${warnings})
endfunction()

# The soname: while the major version is 0 every minor version may break
# the interface, so it carries the minor number (libkorvane_parse.so.0.1);
# from 1.0 on the major number alone.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(_KORVANE_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
else()
  set(_KORVANE_SOVERSION "${PROJECT_VERSION_MAJOR}")
endif()

# korvane_library(<target> <exported name>)
#
# The settings every installed library shares: soname from the project
# version (above), libraries beside it found through $ORIGIN, exported to the
# package as korvane::<exported name> (korvane::<name> in the build tree
# too), the include tree as its usage requirement in the build and in the
# install, C++17 as a usage requirement, our warnings.
#
# Symbols are hidden: only what carries the library's KORVANE_<LIBRARY>_API
# (its public headers) or KORVANE_INTERNAL_API (internals that tests, the
# test support library or plugins reach; plugin/internal_export.h) is
# exported. The libraries are linked with
# -z defs, so that a symbol missing from their link fails there and not in a
# host; sanitizer and libFuzzer runtimes are linked into programs only, so
# those builds leave it out.
function(korvane_library target exported_name)
  add_library(korvane::${exported_name} ALIAS ${target})
  target_include_directories(${target}
    PUBLIC "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
           "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>"
    PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_features(${target} PUBLIC cxx_std_17)
  set_target_properties(${target} PROPERTIES
    EXPORT_NAME ${exported_name}
    VERSION ${PROJECT_VERSION} SOVERSION ${_KORVANE_SOVERSION}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  korvane_link_no_undefined(${target})
  korvane_set_warnings(${target})
endfunction()

# korvane_link_no_undefined(<target>): a shared library or plugin linked with
# -z defs, except in sanitizer and libFuzzer builds (see korvane_library).
function(korvane_link_no_undefined target)
  if(NOT KORVANE_SANITIZE AND NOT KORVANE_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:-z,defs")
  endif()
endfunction()

# libFuzzer comes with clang only.
if(KORVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KORVANE_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++); "
                      "other compilers build the fuzz targets as replay programs")
endif()
