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
if ! cmake --build build/sanitize -j"$jobs" >build/sanitize/build.log 2>&1; then
    grep -E "error:|Error [0-9]" build/sanitize/build.log | head -40
    echo "sanitizer build failed: see build/sanitize/build.log" >&2
    exit 1
fi

bash scripts/build.sh -DPEXAL_SANITIZE_DIR="$PWD/build/sanitize"

ctest --test-dir build/release --output-on-failure -j2
