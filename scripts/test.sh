#!/usr/bin/env bash
# Installs what is missing, builds the release tree and the sanitizer tree
# (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer), then runs
# every test through ctest. The release tree's ctest run also runs the
# sanitizer tree's unit tests and the state fuzzer, so its summary is the last word.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

CC=clang CXX=clang++ cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXAL_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j"$jobs" 2>&1 | grep -E "error|Error" || true

bash scripts/build.sh -DPEXAL_SANITIZE_DIR="$PWD/build/sanitize"

ctest --test-dir build/release --output-on-failure -j2
