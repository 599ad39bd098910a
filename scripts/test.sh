#!/usr/bin/env bash
# The test command, on what scripts/setup.sh installed and built:
# - the whole test suite through CTest on build/ (warnings as errors),
#   rebuilding first what changed;
# - the static checks (scripts/static_checks.sh): the format check, the
#   include-direction check and clang-tidy over the libraries;
# - the sanitizer lane (scripts/sanitizer_lane.sh): the suite built with
#   clang, AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
#   and a bounded libFuzzer run of every fuzz target;
# - the thread sanitizer lane (scripts/tsan_lane.sh): the test programs
#   labelled `threads` built with clang and ThreadSanitizer in build-tsan/.
# Nothing is installed here.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# The configuration of scripts/setup.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_BENCHMARKS=ON \
  -DKORVANE_WERROR=ON >/dev/null
timed_stage "test: rebuild" cmake --build build --parallel "$(nproc)"
timed_stage "test: suite" ctest --test-dir build --output-on-failure --parallel "$(nproc)"

bash scripts/static_checks.sh
bash scripts/sanitizer_lane.sh
bash scripts/tsan_lane.sh
