#!/usr/bin/env bash
# The static checks of scripts/test.sh:
# - the format check: every C++ file is as clang-format leaves it
#   (.clang-format);
# - the include check: includes between folders go the one way the layers
#   allow (include_rules below), and the folders below a storage name none
#   of its types (name_rules);
# - the layer check: no object of parse/document/ (its sub-folders
#   included) depends on a RocksDB header, directly or through other
#   headers; it reads the header dependencies the compiler recorded for the
#   objects of the build in build/ (KORVANE_BUILD_DIR), which must be built;
# - clang-tidy (clang-tidy-22; .clang-tidy: bug patterns, performance,
#   concurrency) over the sources of the libraries, read in the unity
#   batches of a clang configuration in build-tidy/ (configured only,
#   nothing built).
# Each fails on the first finding it prints.
#
#   bash scripts/static_checks.sh [format|includes|layers|tidy]   (default: all four)
#
# KORVANE_JOBS caps the parallel clang-tidy runs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# What clang-tidy covers: the sources of the three libraries.
tidy_folders=(plugin parse geometry)

# The include check: each rule is "<folders>:<pattern>"; no file under the
# folders (git pathspecs, separated by spaces) may include a header whose
# quoted or bracketed path starts with a match of the pattern (an extended
# regular expression).
include_rules=(
    # The taxonomy sits below the conversion framework.
    "geometry/taxonomy/ include/korvane/geometry/taxonomy/:(korvane/)?geometry/conversion/"
    # The settings value, below both geometry layers, includes neither.
    "geometry/settings.cpp include/korvane/geometry/settings.h include/korvane/geometry/export.h:(korvane/)?geometry/(conversion|taxonomy)/"
    # The instance model reaches storages through the storage contract only.
    "parse/model/ include/korvane/parse/:parse/(document|database)/"
    # The database storage knows its document through the contract only.
    "parse/database/:korvane/parse/file\.h"
    "parse/database/:parse/document/"
    # The in-memory storage sits below the document it serves.
    "parse/document/storage/:korvane/parse/file\.h"
    # The reader's sub-folders include only those below them: workers/,
    # sources/, lexer/, streamer/, values/, parts/, lazy/, then the loader at
    # the reader's top level.
    "parse/document/reader/workers/:parse/document/reader/((sources|lexer|streamer|values|parts|lazy)/|[^/\"]+\")"
    "parse/document/reader/sources/:parse/document/reader/((lexer|streamer|values|parts|lazy)/|[^/\"]+\")"
    "parse/document/reader/lexer/:parse/document/reader/((streamer|values|parts|lazy)/|[^/\"]+\")"
    "parse/document/reader/streamer/:parse/document/reader/((values|parts|lazy)/|[^/\"]+\")"
    "parse/document/reader/values/:parse/document/reader/((parts|lazy)/|[^/\"]+\")"
    "parse/document/reader/parts/:parse/document/reader/(lazy/|[^/\"]+\")"
    "parse/document/reader/lazy/:parse/document/reader/[^/\"]+\""
    # The libraries include no implementation file (clang-tidy, reading them
    # in unity batches, cannot flag one).
    "plugin/ parse/ geometry/ include/:[^\">]*\\.(c|cc|cpp|cxx)[\">]"
    # What hosts must not call stays out of hosts and of the geometry library.
    "geometry/ include/korvane/geometry/ tests/package/ examples/:(korvane/)?parse/detail/"
)

# The name check, part of the include check: each rule is
# "<folders>:<pattern>"; no file under the folders may name an identifier
# that matches the pattern (an extended regular expression), in code or in
# comments.
name_rules=(
    # The instance model and the public headers know no database storage:
    # neither its classes nor its views.
    "parse/model/ include/korvane/parse/:rocks_db_|database_(guid|instance|inverse)_view"
)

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

check_includes() {
    echo "include check: ${#include_rules[@]} rules"
    local rule folders pattern found
    for rule in "${include_rules[@]}"; do
        folders="${rule%%:*}"
        pattern="${rule#*:}"
        # Word splitting of the folders is wanted: one pathspec each.
        # shellcheck disable=SC2086
        if found=$(git grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" \
            -- $folders); then
            echo "$found"
            echo "include check: $folders must not include $pattern" >&2
            return 1
        fi
    done
    echo "name check: ${#name_rules[@]} rules"
    for rule in "${name_rules[@]}"; do
        folders="${rule%%:*}"
        pattern="${rule#*:}"
        # shellcheck disable=SC2086
        if found=$(git grep -nE "$pattern" -- $folders); then
            echo "$found"
            echo "name check: $folders must not name $pattern" >&2
            return 1
        fi
    done
}

# The layer check: the objects whose recorded dependencies are read, and
# what none of them may depend on (an extended regular expression over the
# header's path).
layer_objects='/korvane_parse\.dir/document/.*\.o$'
layer_forbidden='/include/rocksdb/'

check_layers() {
    local build="${KORVANE_BUILD_DIR:-build}"
    echo "layer check: objects of parse/document/ in $build against RocksDB headers"
    local deps
    if ! deps=$(ninja -C "$build" -t deps 2>/dev/null); then
        echo "layer check: no recorded dependencies in $build (build it first)" >&2
        return 1
    fi
    # ninja lists each object ("<object>: #deps ...") followed by its
    # dependencies, one per indented line.
    local found
    found=$(awk -v objects="$layer_objects" -v forbidden="$layer_forbidden" '
        /^[^ \t]/ { object = $1; sub(/:$/, "", object); inside = object ~ objects;
                     if (inside) count++; next }
        inside && $1 ~ forbidden { print object ": " $1 }
        END { if (count == 0) print "NO_OBJECTS" }' <<<"$deps")
    if [[ "$found" == "NO_OBJECTS" ]]; then
        echo "layer check: no object of parse/document/ in $build (build it first)" >&2
        return 1
    fi
    if [[ -n "$found" ]]; then
        echo "$found"
        echo "layer check: parse/document/ must not see RocksDB headers" >&2
        return 1
    fi
}

check_tidy() {
    # Read in the unity batches the sanitizer lanes compile: most of a
    # source's time in clang-tidy goes to parsing the headers it includes,
    # which a batch parses once for all its sources. Findings in the sources
    # a batch includes are reported as in the sources themselves (the header
    # filter below matches them); only the check that flags an included
    # implementation file is off, since the batches are made of them.
    cmake -S . -B build-tidy -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON \
        -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCHMARKS=OFF >/dev/null
    local pathspecs=() headers
    for folder in "${tidy_folders[@]}"; do pathspecs+=("$folder/*.cpp"); done
    # The schema plugin's own source is compiled only inside each schema
    # plugin, with its name and table defined there: the library's compile
    # commands have no entry for it (the builder it links has one).
    pathspecs+=(":(exclude)parse/schema_plugin/schema_plugin.cpp")
    # Findings in the headers of the folders checked and of their public
    # headers; other headers are checked with their own folder.
    headers="$(printf '%s|' "${tidy_folders[@]}")"
    headers="/(${headers%|}|include/korvane/(${headers%|}))/"
    local count units
    count=$(git ls-files "${pathspecs[@]}" | wc -l)
    units="$(mktemp)"
    git ls-files -z "${pathspecs[@]}" | python3 scripts/tidy_units.py build-tidy >"$units"
    echo "clang-tidy: $count sources of ${tidy_folders[*]} in $(tr -cd '\0' <"$units" | wc -c) units," \
        "$jobs at a time"
    local status=0
    xargs -0 -P "$jobs" -n 1 clang-tidy-22 -p build-tidy --quiet --use-color=false \
        --checks=-bugprone-suspicious-include --header-filter="$headers" <"$units" \
        2> >(grep -v ' warnings\? generated\.$' >&2) || status=$?
    rm -f "$units"
    return "$status"
}

case "$what" in
    format) check_format ;;
    includes) check_includes ;;
    layers) check_layers ;;
    tidy) check_tidy ;;
    all)
        timed_stage "static: format" check_format
        timed_stage "static: includes" check_includes
        timed_stage "static: layers" check_layers
        timed_stage "static: tidy" check_tidy
        ;;
    *) echo "usage: $0 [format|includes|layers|tidy]" >&2; exit 2 ;;
esac
