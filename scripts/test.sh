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
# The static checks run beside the suite, and the thread sanitizer lane
# beside the sanitizer lane's suite and fuzzing; their output is printed
# when they end. Nothing is installed here.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# beside <log> <command>...: runs the command in the background, its output
# kept in <log>; joined prints that output once the command has ended and
# fails if it failed. Two stages share the cores where the first leaves some
# idle: the suite's longest tests, and the sanitizer suite's, run on while
# the other cores have finished.
beside_pid=""
beside_log=""
beside() {
  beside_log="$1"
  shift
  "$@" >"$beside_log" 2>&1 &
  beside_pid=$!
}
joined() {
  local status=0
  wait "$beside_pid" || status=$?
  cat "$beside_log"
  beside_pid=""
  return "$status"
}
# A stage that fails stops the command, and with it the one beside.
trap 'if [ -n "$beside_pid" ]; then kill "$beside_pid" 2>/dev/null || true; fi' EXIT

# The configuration of scripts/setup.sh.
bash scripts/configure_build.sh >/dev/null
timed_stage "test: rebuild" cmake --build build --parallel "$(nproc)"
beside build/static_checks.log bash scripts/static_checks.sh
timed_stage "test: suite" ctest --test-dir build --output-on-failure --parallel "$(nproc)"
joined

bash scripts/sanitizer_lane.sh build
beside build/tsan_lane.log bash scripts/tsan_lane.sh
bash scripts/sanitizer_lane.sh run
joined
