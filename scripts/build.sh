#!/usr/bin/env bash
# Configures and builds the release tree (app, unit tests, benchmarks) in build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build/release -j"$jobs" 2>&1 | grep -E "error|Error|^\[100%\]" || true
test -x build/release/Pexal_artefacts/Release/Standalone/Pexal
