#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite (GUI tests under a virtual display).
# Arguments go to ctest (e.g. -R '^mixer\.' for one suite).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
TIMEFORMAT="tests: %0R s"
time xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j "$(nproc)" "$@"
