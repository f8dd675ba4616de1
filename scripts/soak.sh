#!/usr/bin/env bash
# Soak run of the Mix Screen audio path in the audio simulation's real-time mode: a client plays a
# known tone into the plug-in's Chat device and the device hub's relays carry it to simulated
# headphones. Reports dropped, repeated, late and wrong samples, late IO cycles and the real-time
# check's findings; exits non-zero on any. Not run by ctest or CI.
#   scripts/soak.sh [seconds]   (default 600)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
scripts/build.sh --target systemaudio_soak > /dev/null
# The program's own lines on standard output; the system log (standard error) is left out.
xvfb-run -a "$BUILD_DIR/tests/systemaudio/systemaudio_soak" "${1:-600}" 2> /dev/null | grep -v '^SwitchingRelayWrapper::\|^AUGraph\|^  '
exit "${PIPESTATUS[0]}"
