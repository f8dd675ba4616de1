#!/usr/bin/env bash
# Starts the app on a virtual display, waits for its window and saves a PNG of the screen.
#   scripts/screenshot.sh [out.png] [seconds to wait after the window appears]
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=$(realpath -m "${1:-build/snapshots/app.png}")
SETTLE=${2:-2}
for p in x11-apps imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
        || DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$p" > /dev/null
done
scripts/build.sh --target OlvexApp
mkdir -p "$(dirname "$OUT")"
APP="$PWD/${BUILD_DIR:-build}/OLVEX App"
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    "$1" & pid=$!
    for i in $(seq 100); do xwininfo -root -tree | grep -q "\"OLVEX\"" && break; sleep 0.1; done
    sleep "$3"
    xwd -root -silent | convert xwd:- "png:$2"
    kill -INT $pid; wait $pid' _ "$APP" "$OUT" "$SETTLE"
echo "$OUT"
