#!/usr/bin/env bash
# Sourced by the scripts of the two README commands. timed_stage <name>
# <command>... runs the command; when KORVANE_STAGE_TIMES names a file, it
# appends the stage's name and wall seconds to it, so that
# scripts/ci_times.sh can print where the time of a whole run goes.
timed_stage() {
    local name="$1" start
    shift
    start=$(date +%s)
    "$@"
    if [ -n "${KORVANE_STAGE_TIMES:-}" ]; then
        printf '%s\t%s\n' "$name" "$(($(date +%s) - start))" >>"$KORVANE_STAGE_TIMES"
    fi
}
