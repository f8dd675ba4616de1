#!/usr/bin/env bash
# Builds and runs every benchmark and soak, and writes what each one printed into its block of
# docs/performance.md (between "<!-- bench:NAME -->" and "<!-- /bench:NAME -->"), with its command,
# exit status, the commit, the machine and its load, so that a figure there can be checked against
# a run rather than trusted. The text around the blocks (what is measured, the aims) is hand-written.
#   scripts/bench.sh                 every benchmark (about 7 minutes, plus the two soaks)
#   scripts/bench.sh NAME ...        only these, e.g. scripts/bench.sh fader_bench mix_bench
# BUILD_DIR (default build); SOAK_SECONDS (default 600) for each soak. The benchmarks run one at a
# time, each under a virtual display of its own and with a scratch home. Not run by ctest or CI.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SOAK_SECONDS=${SOAK_SECONDS:-600}
DOC=docs/performance.md

# name | program below $BUILD_DIR | arguments | lines of its standard output left out (extended regex)
# GUI benchmarks draw on a window of the virtual display; the PipeWire ones start a private session
# of their own. The audio objects' trace lines (standard output) are left out of every block.
TRACE='^(Corvadine[A-Za-z]*|SwitchingRelayWrapper|AUGraph)[ :]'
TABLE=(
    "coreaudio_bench|tests/platform/coreaudio/coreaudio_bench|3|"
    "audiotoolbox_bench|tests/platform/audiotoolbox/audiotoolbox_bench|20000|"
    "plugin_server_bench|tests/platform/aspl/plugin_server_bench|3|"
    "pipewire_bench|tests/platform/coreaudio/pipewire_bench|5|"
    "plugin_bench|tests/plugin/plugin_bench|3|"
    "pipewire_latency_bench|tests/plugin/pipewire_latency_bench|3|"
    "mix_bench|tests/devices/mix_bench|20000 200|"
    "voice_eq_bench|tests/micpages/voice_eq_bench|2000|"
    "mic_page_bench|tests/micpages/mic_page_bench|500|"
    "headphone_eq_bench|tests/headphonepages/headphone_eq_bench|2000|"
    "headphone_eq_editor_bench|tests/headphonepages/headphone_eq_editor_bench|2000|"
    "mixer_relays_bench|tests/systemaudio/mixer_relays_bench|20000|"
    "facade_bench|tests/systemaudio/facade_bench|20000|"
    "capture_bench|tests/systemaudio/capture_bench|20|"
    "source_panel_bench|tests/mixerpages/source_panel_bench|2000|"
    "device_strip_poll_bench|tests/mixerpages/device_strip_poll_bench|2000|"
    "device_page_bench|tests/mixerpages/device_page_bench||^\[|^Note: |^$"
    "fader_bench|tests/mixerpages/fader_bench|1000|"
    "mixer_page_bench|tests/mixerpages/mixer_page_bench|1000|"
    "app_bench|tests/shell/app_bench|0 15|"
    "screen_bench|tests/screen/screen_bench|200|"
    "renderer_bench|tests/screen/renderer_bench|200|"
    "display_memory_bench|tests/app/display_memory_bench||"
    "hearing_bench|tests/hearing/hearing_bench|2000|"
    "hearing_dialog_bench|tests/hearing/hearing_dialog_bench|300|"
    "hearing_setup_bench|tests/hearing/hearing_setup_bench|40|"
    "systemaudio_soak|tests/systemaudio/systemaudio_soak|$SOAK_SECONDS|^  "
    "plugin_pipewire_soak|tests/plugin/plugin_pipewire_soak|$SOAK_SECONDS|"
)

field() { cut -d'|' -f"$2" <<< "$1"; }
known=()
for row in "${TABLE[@]}"; do known+=("$(field "$row" 1)"); done

# Every benchmark the build defines must be in the table, so that "every" stays true.
declared=$(grep -rhoE --include=CMakeLists.txt 'add_executable\([A-Za-z0-9_]+(_bench|soak)[ )]' Source tests platform plugin |
           sed -E 's/add_executable\(([A-Za-z0-9_]+).*/\1/' | sort -u)
for name in $declared; do
    if [[ ! " ${known[*]} " == *" $name "* ]]; then
        echo "bench.sh: $name is built but not in its table: add it (program, arguments)" >&2
        exit 2
    fi
done

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${known[@]}")
for name in "${wanted[@]}"; do
    if [[ ! " ${known[*]} " == *" $name "* ]]; then
        echo "bench.sh: no benchmark $name (known: ${known[*]})" >&2
        exit 2
    fi
done

scripts/deps.sh
scripts/build.sh --target "${wanted[@]}" > /dev/null

commit=$(git rev-parse --short HEAD)
git diff --quiet HEAD -- Source platform plugin tests Resources cmake CMakeLists.txt || commit="$commit with local changes"
machine="$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')), $(free -g | awk '/^Mem:/ { print $2 }') GB"
logs="$BUILD_DIR/bench"
mkdir -p "$logs"
loadAverage() { uptime | sed 's/.*load average: //'; }

failed=0
for name in "${wanted[@]}"; do
    for row in "${TABLE[@]}"; do [ "$(field "$row" 1)" = "$name" ] && break; done
    program=$BUILD_DIR/$(field "$row" 2)
    arguments=$(field "$row" 3)
    leaveOut=$(cut -d'|' -f4- <<< "$row")
    limit=900
    [[ $name == *soak ]] && limit=$((SOAK_SECONDS + 300))

    echo "== $name $arguments" >&2
    scratch=$(mktemp -d)
    mkdir -m 700 "$scratch/run"
    before=$(loadAverage)
    status=0
    # shellcheck disable=SC2086 # the arguments are words
    env -u DBUS_SESSION_BUS_ADDRESS HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" XDG_CACHE_HOME="$scratch/.cache" \
        XDG_DATA_HOME="$scratch/.local/share" XDG_RUNTIME_DIR="$scratch/run" \
        xvfb-run -a -s "-screen 0 3840x1200x24 -noreset" timeout -k 30 "$limit" "$program" $arguments \
        > "$logs/$name.out" 2> "$logs/$name.log" || status=$?
    after=$(loadAverage)
    rm -rf "$scratch"

    block="$logs/$name.block"
    {
        echo "<!-- bench:$name -->"
        echo '```text'
        echo "\$ $program${arguments:+ $arguments}"
        grep -Ev "$TRACE${leaveOut:+|$leaveOut}" "$logs/$name.out" || true
        [ $status -ne 0 ] && echo "exit status $status (its standard error: $logs/$name.log)"
        echo "-- commit $commit; $machine; load average $before before, $after after"
        echo '```'
        echo "<!-- /bench:$name -->"
    } > "$block"
    cat "$block" >&2
    [ $status -ne 0 ] && failed=1

    if grep -qxF "<!-- bench:$name -->" "$DOC" && grep -qxF "<!-- /bench:$name -->" "$DOC"; then
        awk -v begin="<!-- bench:$name -->" -v end="<!-- /bench:$name -->" -v file="$block" '
            $0 == begin { while ((getline line < file) > 0) print line; skipping = 1; next }
            skipping && $0 == end { skipping = 0; next }
            ! skipping { print }' "$DOC" > "$DOC.new"
        mv "$DOC.new" "$DOC"
    else
        printf '\n## %s\n\nNot yet described.\n\n' "$name" >> "$DOC"
        cat "$block" >> "$DOC"
        echo "bench.sh: $DOC had no block for $name; added one at its end" >&2
    fi
done
exit $failed
