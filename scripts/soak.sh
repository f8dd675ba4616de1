#!/usr/bin/env bash
# Soak runs of the Mix Screen audio path in real time. Report dropped, repeated, late and wrong
# samples and the real-time check's findings; exit non-zero on any. Not run by ctest or CI.
#   scripts/soak.sh [seconds]             (default 600) the audio simulation's real-time mode: a
#       client plays a known tone into the plug-in's Chat device and the device hub's relays carry
#       it to simulated headphones; also late IO cycles.
#   scripts/soak.sh --pipewire [seconds]  the plug-in hosted by olvex-audio-server in a private
#       PipeWire session: an application of the session plays the tone into "Chat (OLVEX)", the
#       plug-in's mixer node is recorded; also PipeWire's xruns.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ "${1:-}" = "--pipewire" ]; then
    shift
    scripts/build.sh --target plugin_pipewire_soak > /dev/null
    # The session's and the host's own lines (standard error) are left out.
    "$BUILD_DIR/tests/plugin/plugin_pipewire_soak" "${1:-600}" 2> /dev/null
    exit $?
fi
scripts/build.sh --target systemaudio_soak > /dev/null
# The program's own lines on standard output; the system log (standard error) is left out.
xvfb-run -a "$BUILD_DIR/tests/systemaudio/systemaudio_soak" "${1:-600}" 2> /dev/null | grep -v '^SwitchingRelayWrapper::\|^AUGraph\|^  '
exit "${PIPESTATUS[0]}"
