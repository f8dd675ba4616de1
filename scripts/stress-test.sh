#!/usr/bin/env bash
# Runs the whole suite as a loaded CI machine meets it: twice the cores' worth of tests at once
# beside a CPU load on every core (stress-ng), round after round. Prints each round's result and,
# at the end, every test that failed in any round with its output. Not run by ctest or CI.
#   scripts/stress-test.sh [rounds] [ctest arguments]    (default 5 rounds)
# JOBS overrides the tests run at once (default twice the cores), LOAD_WORKERS the load's workers
# (default one a core), BUILD_DIR the build folder. Exits non-zero when any test failed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
rounds=5
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    rounds=$1
    shift
fi
cores=$(nproc)
jobs=${JOBS:-$((2 * cores))}

scripts/deps.sh
scripts/build.sh > /dev/null

out="$BUILD_DIR/stress/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"

load_pid=""
end_load() {
    [ -n "$load_pid" ] || return 0
    # stress-ng ends its workers itself on SIGTERM; wait for them rather than killing them.
    kill -TERM "$load_pid" 2> /dev/null || true
    wait "$load_pid" 2> /dev/null || true
    load_pid=""
}
trap end_load EXIT INT TERM
stress-ng --cpu "${LOAD_WORKERS:-$cores}" --quiet &
load_pid=$!

# The records of the tests that failed in a ctest log run with --output-on-failure: a record starts
# at its status line and runs to the next status line or the summary.
failed_records() {
    awk '
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { keep = ($0 !~ / Passed +[0-9.]+ sec$/ && $0 !~ /Not Run|Skipped/) }
        /^[0-9]+% tests passed/ { keep = 0 }
        keep { print }
    ' "$1"
}

failures=0
for round in $(seq "$rounds"); do
    log="$out/round-$round.log"
    start=$(date +%s)
    status=0
    (cd "$BUILD_DIR" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
        ctest --output-on-failure -j "$jobs" "$@") > "$log" 2>&1 || status=$?
    summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (ctest exited $status)")
    echo "round $round of $rounds: $summary, $(( $(date +%s) - start )) s, load $(cut -d' ' -f1-3 /proc/loadavg)"
    if [ "$status" -ne 0 ]; then
        failures=$((failures + 1))
        failed_records "$log" > "$out/round-$round.failed"
        grep -E '^ *[0-9]+\/[0-9]+ Test +#' "$out/round-$round.failed" | sed 's/^/    /' || true
    fi
done
end_load

echo
if [ "$failures" -eq 0 ]; then
    echo "stress: $rounds of $rounds rounds passed with no failure (logs: $out)"
    exit 0
fi
echo "stress: $failures of $rounds rounds had failures; each failed test with its output:"
for f in "$out"/round-*.failed; do
    echo "===== ${f##*/}"
    cat "$f"
done
exit 1
