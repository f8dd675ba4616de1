#!/usr/bin/env bash
# Installs what is missing, builds, and starts the app: on the machine's audio devices when PipeWire
# runs in this session, else on the simulated audio system (OLVEX_AUDIO_BACKEND=pipewire or
# =simulation forces one).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh --target OlvexApp
exec "${BUILD_DIR:-build}/OLVEX App" "$@"
