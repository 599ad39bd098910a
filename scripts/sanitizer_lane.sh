#!/usr/bin/env bash
# The sanitizer lane, in build-asan/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, warnings as errors, the fuzz targets linked
# with libFuzzer, and of the published schema plugins only IFC4 (the fuzz
# targets and the sample models read it; building every one instrumented
# costs more than it finds). Builds the libraries, the test plugins, the
# tests and the fuzz targets (no benchmarks), runs every test labelled
# neither `slow` nor `all_schemas` (the plugin, parse, schema and geometry
# tests and the replays of the fuzz seeds; tests/CMakeLists.txt gives the
# labels), then fuzzes every target for about two minutes in all, shared as
# the cores allow (KORVANE_FUZZ_SECONDS sets the seconds per target instead;
# scripts/fuzz.sh). Installs nothing: scripts/setup.sh did.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# KORVANE_JOBS caps the parallel jobs (default: every core).
jobs="${KORVANE_JOBS:-$(nproc)}"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVANE_SANITIZE="address;undefined" -DKORVANE_FUZZ=ON -DKORVANE_WERROR=ON \
  -DKORVANE_TEST_IFC_SCHEMAS=IFC4 -DKORVANE_BUILD_BENCHMARKS=OFF
timed_stage "asan: build" cmake --build build-asan --parallel "$jobs"
timed_stage "asan: suite" ctest --test-dir build-asan --output-on-failure --parallel "$jobs" \
  -LE '^(slow|all_schemas)$' --no-tests=error

timed_stage "asan: fuzz" bash scripts/fuzz.sh build-asan ${KORVANE_FUZZ_SECONDS:+"$KORVANE_FUZZ_SECONDS"}
