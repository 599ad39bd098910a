#!/usr/bin/env bash
# Configures build/ as scripts/setup.sh builds it and scripts/test.sh tests
# it: optimised as RelWithDebInfo is, with line tables only for debug
# information (-g1: backtraces and debuggers keep their files and lines, and
# the compiler spends about a third less time than on full debug
# information), the benchmarks, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DKORVANE_BUILD_BENCHMARKS=ON -DKORVANE_WERROR=ON
