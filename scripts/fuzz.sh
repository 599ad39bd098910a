#!/usr/bin/env bash
# Runs every libFuzzer target of a build made with -DKORVANE_FUZZ=ON for a
# bounded time, as many at once as there are cores:
#
#   bash scripts/fuzz.sh [build folder (build-asan)] [seconds per target]
#
# Each target gets the same fuzzing time on any machine, KORVANE_FUZZ_SECONDS
# (default 20) unless given here; more cores only run more targets at once
# (12 targets take 40 seconds on 8 cores, two minutes on 2).
#
# Each target starts from the seeds under tests/data (a geometry target from
# its own, tests/data/fuzz_geometry/<entry>/) and from its corpus in
# <build>/fuzz/corpus/<target>/, where the inputs it finds are kept for the
# next run. A crash, a leak, a sanitizer report, an input that takes more
# than 25 seconds or a failed check of the target is a finding: the input
# is written to <build>/fuzz/artifacts/<target>/ and the end of the log
# (<build>/fuzz/logs/<target>.log) is printed. Turn such an input into a
# named regression test under tests/.
#
# A finding fails the run only with KORVANE_FUZZ_STRICT=1. The test command
# runs without it: what a random search meets in seconds differs from run
# to run, and a merge gate must not depend on luck. The seeds and every
# kept finding are replayed deterministically by CTest instead.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-asan}"
strict="${KORVANE_FUZZ_STRICT:-0}"

targets=$(find "$build/bin" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x -printf '%f\n' | sort)
if [ -z "$targets" ]; then
  echo "no fuzz targets in $build/bin" >&2
  exit 1
fi

cores=$(nproc)
count=$(echo "$targets" | wc -l)
seconds="${2:-${KORVANE_FUZZ_SECONDS:-20}}"
echo "fuzzing $count targets for $seconds seconds each, $cores at a time"
export KORVANE_FUZZ_BUILD="$build" KORVANE_FUZZ_TIME="$seconds"

run_target() {
  local target="$1" build="$KORVANE_FUZZ_BUILD"
  local seeds=tests/data entry="${target#fuzz_}"
  # The geometry targets read no document: they start from seeds of their own.
  if [ -d "tests/data/fuzz_geometry/$entry" ]; then seeds="tests/data/fuzz_geometry/$entry"; fi
  local corpus="$build/fuzz/corpus/$target" artifacts="$build/fuzz/artifacts/$target"
  local log="$build/fuzz/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  if "$build/bin/$target" "$corpus" "$seeds" -max_total_time="$KORVANE_FUZZ_TIME" \
      -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    echo "$target: $(grep -m1 -o 'Done [0-9]* runs in [0-9]* second(s)' "$log")"
  else
    echo "$target: FAILED; input in $artifacts/, log $log" >&2
    tail -n 60 "$log" >&2
    return 1
  fi
}
export -f run_target

if ! echo "$targets" | xargs -P "$cores" -I{} bash -c 'run_target "$1"' _ {}; then
  if [ "$strict" = "1" ]; then exit 1; fi
  echo "fuzzing met findings (listed above); not failing without KORVANE_FUZZ_STRICT=1" >&2
fi
