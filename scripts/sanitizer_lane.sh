#!/usr/bin/env bash
# The sanitizer lane, in build-asan/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, the fuzz targets linked
# with libFuzzer, and of the published schema plugins only IFC4 (the fuzz
# targets and the sample models read it; building every one instrumented
# costs more than it finds). Builds the libraries, the test plugins, the
# tests and the fuzz targets (no benchmarks), runs every test labelled
# neither `slow` nor `all_schemas` (the plugin, parse, schema and geometry
# tests and the replays of the fuzz seeds; tests/CMakeLists.txt gives the
# labels), then fuzzes every target for KORVANE_FUZZ_SECONDS seconds
# (default 20; scripts/fuzz.sh). Installs nothing: scripts/setup.sh did.
#
#   bash scripts/sanitizer_lane.sh [build|run]   (default: both, one after the other)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# KORVANE_JOBS caps the parallel jobs (default: every core).
jobs="${KORVANE_JOBS:-$(nproc)}"
# Built for checking, not for speed, and compiled in a fraction of the time:
# the libraries at -O1 (what the sanitizers are made for) with line tables
# only (all a sanitizer report needs), in unity batches (CMAKE_UNITY_BUILD),
# and the test programs' own code unoptimised (the tests spend their time in
# the libraries).
what="${1:-all}"
if [ "$what" = all ] || [ "$what" = build ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_UNITY_BUILD=ON \
    -DKORVANE_TEST_CODE_OPTIONS="-O0;-g1" \
    -DKORVANE_SANITIZE="address;undefined" -DKORVANE_FUZZ=ON -DKORVANE_WERROR=ON \
    -DKORVANE_TEST_IFC_SCHEMAS=IFC4 -DKORVANE_BUILD_BENCHMARKS=OFF
  timed_stage "asan: build" cmake --build build-asan --parallel "$jobs"
fi
if [ "$what" = all ] || [ "$what" = run ]; then
  timed_stage "asan: suite" ctest --test-dir build-asan --output-on-failure --parallel "$jobs" \
    -LE '^(slow|all_schemas)$' --no-tests=error
  timed_stage "asan: fuzz" bash scripts/fuzz.sh build-asan
fi
