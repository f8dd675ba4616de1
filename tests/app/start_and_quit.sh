#!/usr/bin/env bash
# Starts the app with a scratch home, waits for its main window, interrupts it and expects a
# clean exit with status 0.
set -u
APP=$1

# Other test programs on the shared display open windows with the same title, so the app gets a
# display of its own.
if [ -z "${OLVEX_OWN_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    OLVEX_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export HOME=$(mktemp -d)
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$HOME/.run && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS # the user's panel is not the test's
trap 'rm -rf "$HOME"' EXIT

if [ -z "${DISPLAY:-}" ]; then echo "no display: run under xvfb-run"; exit 1; fi

"$APP" & pid=$!
shown=0
for _ in $(seq 200); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"OLVEX"'; then shown=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if [ $shown -ne 1 ]; then echo "main window never appeared"; kill -KILL $pid 2>/dev/null; exit 1; fi

kill -INT $pid
# A loaded machine can take a while to save and tear down.
for _ in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "app did not quit within 30 s"; kill -KILL $pid; exit 1; fi
wait $pid; status=$?
echo "app exited with $status"
exit $status
