#!/usr/bin/env bash
# Configures and builds everything into build/ (BUILD_DIR and BUILD_TYPE override;
# WARNINGS_AS_ERRORS=ON makes a warning in our own code fail the build, as in CI;
# PRECOMPILED_HEADERS=ON|OFF overrides whether the framework headers are precompiled;
# UNITY_BUILD=ON compiles each target's sources in batches, for cold builds as in CI;
# DEBUG_INFO=lines keeps only line tables, as CI does for a small build folder).
# Prints how long configuring and building took, the CPU time the compilers used, and the
# build folder's size.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
TIMEFORMAT="configure: %0R s"
time cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
      -DOLVEX_WARNINGS_AS_ERRORS="${WARNINGS_AS_ERRORS:-OFF}" \
      ${PRECOMPILED_HEADERS:+-DOLVEX_PRECOMPILED_HEADERS="$PRECOMPILED_HEADERS"} \
      ${UNITY_BUILD:+-DOLVEX_UNITY_BUILD="$UNITY_BUILD"} \
      ${DEBUG_INFO:+-DOLVEX_DEBUG_INFO="$DEBUG_INFO"} > /dev/null
TIMEFORMAT="build: %0R s, CPU %0U s user + %0S s system"
time cmake --build "$BUILD_DIR" "$@"
echo "build folder: $(du -sh "$BUILD_DIR" | cut -f1)"
