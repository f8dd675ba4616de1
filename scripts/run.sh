#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --target OlvexApp
exec "${BUILD_DIR:-build}/OLVEX App" "$@"
