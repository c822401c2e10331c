#!/usr/bin/env bash
# Installs, builds and runs every test; then builds again with -march=native
# and runs the tests there too: the output must be bit for bit the same.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build
run_suite build-native -DCMAKE_CXX_FLAGS=-march=native
