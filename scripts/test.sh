#!/usr/bin/env bash
# Runs the whole test suite through CTest on the build made by
# scripts/setup.sh, rebuilding first what changed.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --parallel "$(nproc)"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
