#!/usr/bin/env bash
# Configures and builds everything into build/ (BUILD_DIR and BUILD_TYPE override;
# WARNINGS_AS_ERRORS=ON makes a warning in our own code fail the build, as in CI;
# PRECOMPILED_HEADERS=ON|OFF overrides whether the framework headers are precompiled).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
      -DOLVEX_WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-OFF}" \
      ${PRECOMPILED_HEADERS:+-DOLVEX_PRECOMPILED_HEADERS="$PRECOMPILED_HEADERS"} > /dev/null
cmake --build "$BUILD_DIR" "$@"
