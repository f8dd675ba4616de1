#!/usr/bin/env bash
# Builds everything and runs the whole suite twice more: under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/) and under ThreadSanitizer (build-tsan/). Not run in CI:
# it takes far longer than the ordinary suite. Arguments go to ctest (for example -R usb).
# SANITIZERS="address" or "thread" runs only one of them; JOBS (default 4) caps the parallel
# compilers and tests, since a sanitized build needs about twice the memory and time; TARGETS
# (e.g. "test_platform") builds only those, for a run of their tests alone.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# A finding stops the program and fails its test; leaks at exit count as findings. What the
# framework and the system libraries do is suppressed, each entry with its reason, in
# scripts/sanitizers/ (nothing of our own code is).
supp="$PWD/scripts/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp:print_suppressions=0"

for sanitizer in ${SANITIZERS:-address thread}; do
    case "$sanitizer" in
        address) dir=build-asan ;;
        thread) dir=build-tsan ;;
        *) echo "unknown sanitizer: $sanitizer (address or thread)" >&2; exit 2 ;;
    esac
    echo "== $sanitizer ($dir)"
    # Built as CI builds cold (precompiled headers, unity units); UNITY_BUILD=OFF for one unit a file.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLVEX_SANITIZE="$sanitizer" \
          -DOLVEX_PRECOMPILED_HEADERS=ON -DOLVEX_UNITY_BUILD="${UNITY_BUILD:-ON}" \
          -DOLVEX_DEBUG_INFO="${DEBUG_INFO:-lines}" > /dev/null
    cmake --build "$dir" -j "${JOBS:-4}" ${TARGETS:+--target $TARGETS}
    if ! (cd "$dir" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
              ctest --output-on-failure --timeout 600 -j "${JOBS:-4}" "$@"); then
        status=1
    fi
done
exit $status
