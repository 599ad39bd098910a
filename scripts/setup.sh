#!/usr/bin/env bash
# Installs what korvane needs from Debian's packages and builds everything
# (libraries, test plugins, tests, benchmarks) in build/, Release with debug
# information, on all cores.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config python3
  librocksdb-dev libzstd-dev libboost-dev libboost-filesystem-dev libboost-system-dev
  libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_BUILD_BENCHMARKS=ON
cmake --build build --parallel "$(nproc)"

# A first look at a model: the example host on the sample IFC4 file, with the
# IFC schema plugins the test tree builds.
build/bin/korvane_model_summary tests/data/ifc4_wall_with_opening_and_window.ifc \
  build/test_plugins/ifc
