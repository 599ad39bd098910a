#!/usr/bin/env bash
# Runs what continuous integration runs (.ci/run: scripts/setup.sh, then
# scripts/test.sh) and prints the wall time of each stage, so that a change
# can be weighed by what it costs the test command. Pin it to fewer cores to
# see a smaller machine, on a fresh clone to see what CI sees. The stages that
# run beside others (scripts/test.sh) overlap them, so the stages add up to
# more than the total:
#
#   taskset -c 0,1 bash scripts/ci_times.sh
set -euo pipefail
cd "$(dirname "$0")/.."

times=$(mktemp)
trap 'rm -f "$times"' EXIT
export KORVANE_STAGE_TIMES="$times"
start=$(date +%s)
status=0
bash .ci/run || status=$?
total=$(($(date +%s) - start))

echo
echo "stage times on $(nproc) cores (exit status $status)"
awk -F '\t' -v total="$total" '
    { printf "%-28s %5d s  %6.1f min\n", $1, $2, $2 / 60; sum += $2 }
    END { printf "%-28s %5d s  %6.1f min\n", "(outside stages - overlap)", total - sum, (total - sum) / 60;
          printf "%-28s %5d s  %6.1f min\n", "total", total, total / 60 }' "$times"
exit "$status"
