#!/usr/bin/env bash
# The thread sanitizer lane, in build-tsan/: clang with ThreadSanitizer,
# warnings as errors, and of the published schema plugins only IFC4 (the
# real wall model is converted on several threads). Builds the libraries,
# the test plugins and the test programs of the sources labelled `threads`
# (every source with a case that runs several threads: database documents,
# the id-list merge operator, identities, GlobalIds, the logger, the schema registry,
# the header-section schema, documents readied for concurrent reads, hashes,
# default styles, representations, hybrid kernel constructions and the
# geometry iterator's workers; tests/CMakeLists.txt gives the labels), and
# runs every case of them. RocksDB is not instrumented: the suppressions in
# tests/tsan_suppressions.txt say why. Installs nothing: scripts/setup.sh did.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# KORVANE_JOBS caps the parallel jobs (default: every core).
jobs="${KORVANE_JOBS:-$(nproc)}"
# Built for checking, not for speed, and compiled in a fraction of the time:
# the libraries at -O1 (what the sanitizers are made for) with line tables
# only (all a sanitizer report needs), in unity batches (CMAKE_UNITY_BUILD).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON \
  -DKORVANE_SANITIZE=thread -DKORVANE_TEST_IFC_SCHEMAS=IFC4 -DKORVANE_WERROR=ON \
  -DKORVANE_BUILD_BENCHMARKS=OFF
timed_stage "tsan: build" cmake --build build-tsan --parallel "$jobs" --target korvane_tests_threads

# halt_on_error: a race fails the test that shows it.
export TSAN_OPTIONS="suppressions=$PWD/tests/tsan_suppressions.txt halt_on_error=1 second_deadlock_stack=1"
timed_stage "tsan: suite" ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" -L threads --no-tests=error
