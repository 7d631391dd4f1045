#!/usr/bin/env bash
# Installs what is missing, builds the release tree, the sanitizer tree
# (clang, AddressSanitizer + UndefinedBehaviorSanitizer, libFuzzer) and the
# ThreadSanitizer tree (clang, the window-base and meter-drawing tests only),
# then runs every test through ctest. The release tree's ctest run also runs the
# sanitizer tree's unit tests, the state fuzzer and the ThreadSanitizer tests,
# so its summary is the last word.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

# clang_tree DIR NAME CMAKE_OPTION [BUILD_ARGS...]: configures and builds one clang tree.
clang_tree() {
    local dir=$1 name=$2 option=$3
    shift 3
    CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$option" >/dev/null
    if ! cmake --build "$dir" -j"$jobs" "$@" >"$dir/build.log" 2>&1; then
        grep -E "error:|Error [0-9]" "$dir/build.log" | head -40
        echo "$name build failed: see $dir/build.log" >&2
        exit 1
    fi
}

clang_tree build/sanitize sanitizer -DPEXAL_SANITIZE=ON
clang_tree build/tsan ThreadSanitizer -DPEXAL_TSAN=ON --target winbase_test editor_drawing_test

bash scripts/build.sh -DPEXAL_SANITIZE_DIR="$PWD/build/sanitize" -DPEXAL_TSAN_DIR="$PWD/build/tsan"

ctest --test-dir build/release --output-on-failure -j2
