#!/usr/bin/env bash
# Installs every Debian package korvane and its test command need, then
# builds everything (libraries, test plugins, tests, benchmarks) in build/
# (scripts/configure_build.sh: optimised, line tables, warnings as errors),
# on all cores. The test command (scripts/test.sh) installs nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/stage_times.sh
source scripts/stage_times.sh

# clang, its runtimes, clang-tidy-22 and clang-format serve the sanitizer
# lanes and the static checks of scripts/test.sh (libFuzzer comes with
# libclang-rt-14-dev).
timed_stage "setup: packages" bash scripts/install_packages.sh \
  build-essential cmake ninja-build pkg-config python3 \
  librocksdb-dev libzstd-dev libboost-dev libboost-filesystem-dev libboost-system-dev \
  libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev \
  clang libclang-rt-14-dev clang-tidy-22 clang-format

# The same configuration as scripts/test.sh, which then rebuilds nothing.
bash scripts/configure_build.sh
timed_stage "setup: build" cmake --build build --parallel "$(nproc)"

# A first look at a model: the example host on the sample IFC4 file, with the
# IFC schema plugins the test tree builds.
timed_stage "setup: examples" build/bin/korvane_model_summary tests/data/ifc4_wall_with_opening_and_window.ifc \
  build/test_plugins/ifc

# Its geometry, converted by the second example host with the IFC4 test
# mapping and the test kernel "mesh" of the test tree.
timed_stage "setup: examples" build/bin/korvane_geometry_summary tests/data/ifc4_wall_with_opening_and_window.ifc IFC4 mesh \
  build/test_plugins/ifc build/test_plugins/geometry/mappings/ifc4 \
  build/test_plugins/geometry/kernels/good
