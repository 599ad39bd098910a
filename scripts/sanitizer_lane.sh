#!/usr/bin/env bash
# The sanitizer lane, in build-asan/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets linked with libFuzzer, and of
# the test plugins only the IFC4 schema (a fuzz target reads IFC4). Builds
# the tests of parse/ (model, document, database) and the fuzz targets, runs
# those tests and the replay of the fuzz seeds, then every fuzz target for
# KORVANE_FUZZ_SECONDS seconds (default 60; scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh clang libclang-rt-14-dev

jobs="$(nproc)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKORVANE_SANITIZE="address;undefined" -DKORVANE_FUZZ=ON -DKORVANE_TEST_IFC_SCHEMAS=IFC4
cmake --build build-asan --parallel "$jobs" --target \
  korvane_tests_parse_model korvane_tests_parse_document korvane_tests_parse_database \
  korvane_fuzz_targets
# Tests that open the shared models of every published schema need the
# plugins left out here; the main build runs them.
ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -R '^(parse_|fuzz\.)' \
  -E 'LazyLoading\.EverySharedIfcFile'

bash scripts/fuzz.sh build-asan "${KORVANE_FUZZ_SECONDS:-60}"
