#!/usr/bin/env bash
# Configures and builds the release tree (app, tests, benchmarks) in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
if ! cmake --build build/release -j"$(nproc)" >build/release/build.log 2>&1; then
    grep -E "error:|Error [0-9]" build/release/build.log | head -40
    echo "build failed: see build/release/build.log" >&2
    exit 1
fi
echo "Built build/release/Pexal_artefacts/Release/Standalone/Pexal"
