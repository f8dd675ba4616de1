#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (GUI tests under a virtual display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@"
