#!/usr/bin/env bash
# Runs the whole test suite through CTest on the build made by
# scripts/setup.sh, rebuilding first what changed; then the sanitizer lane
# (scripts/sanitizer_lane.sh): the parse tests and the fuzz targets built
# with clang, AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
# and a bounded libFuzzer run of every fuzz target; then the thread sanitizer
# lane (scripts/tsan_lane.sh): the concurrent tests built with clang and
# ThreadSanitizer in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"

bash scripts/sanitizer_lane.sh
bash scripts/tsan_lane.sh
