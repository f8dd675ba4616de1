#!/usr/bin/env bash
# Soak runs of the Mix Screen audio path in real time. Report dropped, repeated, late and wrong
# samples and the real-time check's findings; exit non-zero on any. Not run by ctest or CI.
#   scripts/soak.sh [--load] [seconds]             (default 600) the audio simulation's real-time
#       mode: a client plays a known tone into the plug-in's Chat device and the device hub's relays
#       carry it to simulated headphones; also late IO cycles.
#   scripts/soak.sh [--load] --pipewire [seconds]  the plug-in hosted by olvex-audio-server in a
#       private PipeWire session: an application of the session plays the tone into "Chat (OLVEX)",
#       the plug-in's mixer node is recorded; also PipeWire's xruns.
# --load: the standard load beside the soak, as the suite's stress rounds run it (`stress-ng --cpu`
# on every core, scripts/deps.sh installs it), from the soak's start to its end.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
load=0
pipewire=0
while [ $# -gt 0 ]; do
    case "$1" in
        --load) load=1 ;;
        --pipewire) pipewire=1 ;;
        *) break ;;
    esac
    shift
done
if [ "$pipewire" = 1 ]; then
    target=plugin_pipewire_soak
else
    target=systemaudio_soak
fi
scripts/build.sh --target "$target" > /dev/null

stress=""
stop_load() {
    if [ -n "$stress" ]; then
        kill -TERM "$stress" 2> /dev/null || true
        wait "$stress" 2> /dev/null || true
        stress=""
    fi
}
trap stop_load EXIT
if [ "$load" = 1 ]; then
    command -v stress-ng > /dev/null || { echo "stress-ng is not installed; scripts/deps.sh installs it" >&2; exit 2; }
    stress-ng --cpu "$(nproc)" --quiet &
    stress=$!
    echo "load: stress-ng --cpu $(nproc) beside the soak"
fi

set +e
if [ "$pipewire" = 1 ]; then
    # The session's and the host's own lines (standard error) are left out.
    "$BUILD_DIR/tests/plugin/plugin_pipewire_soak" "${1:-600}" 2> /dev/null
    status=$?
else
    # The program's own lines on standard output; the system log (standard error) is left out.
    xvfb-run -a "$BUILD_DIR/tests/systemaudio/systemaudio_soak" "${1:-600}" 2> /dev/null | grep -v '^SwitchingRelayWrapper::\|^AUGraph\|^  '
    status=${PIPESTATUS[0]}
fi
set -e
stop_load
exit "$status"
