#!/usr/bin/env bash
# Times CI as a fresh two-core runner makes it: `.ci/run` on a clean clone of the committed HEAD,
# the compiler cache off, pinned to two cores (CORES=0-7 for another set). Packages must already be
# installed (scripts/deps.sh). Prints the configure, build and test times, the compilers' CPU time,
# and the whole run's time; the clone and its log stay in the printed folder.
set -euo pipefail
top=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cores=${CORES:-0,1}
work=$(mktemp -d /tmp/ci-time.XXXXXX)
git clone -q --no-local "$top" "$work/clone"
[ -d "$top/../shared" ] && ln -s "$(cd "$top/../shared" && pwd)" "$work/shared"
cd "$work/clone"
echo "ci-time: $(git log -1 --format='%h %s' | cut -c1-80) on cores $cores; log in $work/ci.log"
start=$(date +%s)
set +e
CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run > "$work/ci.log" 2>&1 < /dev/null
status=$?
set -e
grep -E '^(configure|build|build folder|tests): ' "$work/ci.log" | sed 's/^/ci-time: /'
grep -E 'tests passed|tests failed' "$work/ci.log" | tail -1 | sed 's/^/ci-time: /'
echo "ci-time: whole run $(( $(date +%s) - start )) s, exit $status"
exit $status
