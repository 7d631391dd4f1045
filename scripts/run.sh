#!/usr/bin/env bash
# Installs what is missing, builds Pexal and starts the standalone app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/release/Pexal_artefacts/Release/Standalone/Pexal
