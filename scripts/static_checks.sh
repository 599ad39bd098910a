#!/usr/bin/env bash
# The static checks of scripts/test.sh:
# - the format check: every C++ file is as clang-format leaves it
#   (.clang-format);
# - clang-tidy (.clang-tidy: bug patterns, performance, concurrency) over
#   the sources of the libraries, with the compile commands of
#   a clang configuration in build-tidy/ (configured only, nothing built).
# Either fails on the first finding it prints.
#
#   bash scripts/static_checks.sh [format|tidy]   (default: both)
#
# KORVANE_JOBS caps the parallel clang-tidy runs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

# What clang-tidy covers: the sources of the three libraries.
tidy_folders=(plugin parse geometry)

what="${1:-all}"
jobs="${KORVANE_JOBS:-$(nproc)}"

check_format() {
    local files
    files=$(git ls-files '*.h' '*.cpp')
    echo "format check: $(echo "$files" | wc -l) files"
    # --dry-run --Werror prints each difference and fails on the first file
    # that differs.
    echo "$files" | xargs clang-format --dry-run --Werror
}

check_tidy() {
    cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCHMARKS=OFF >/dev/null
    local pathspecs=() headers
    for folder in "${tidy_folders[@]}"; do pathspecs+=("$folder/*.cpp"); done
    # Findings in the headers of the folders checked and of their public
    # headers; other headers are checked with their own folder.
    headers="$(printf '%s|' "${tidy_folders[@]}")"
    headers="/(${headers%|}|include/korvane/(${headers%|}))/"
    local count
    count=$(git ls-files "${pathspecs[@]}" | wc -l)
    echo "clang-tidy: $count sources of ${tidy_folders[*]}, $jobs at a time"
    git ls-files -z "${pathspecs[@]}" |
        xargs -0 -P "$jobs" -n 1 clang-tidy -p build-tidy --quiet --use-color=false \
            --header-filter="$headers" 2> >(grep -v ' warnings\? generated\.$' >&2)
}

case "$what" in
    format) check_format ;;
    tidy) check_tidy ;;
    all) check_format && check_tidy ;;
    *) echo "usage: $0 [format|tidy]" >&2; exit 2 ;;
esac
