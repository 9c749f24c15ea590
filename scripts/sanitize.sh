#!/bin/sh
# Builds Corvane and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan/, apart from the normal build)
# and runs the unit and end-to-end tests on that build. Any sanitizer
# report fails a test; leaks fail too, except those of the system libraries
# named in scripts/sanitize-suppressions.txt.
# Usage: scripts/sanitize.sh [ctest -R pattern]
# (A pattern of end-to-end tests only, e2e.test_every_layout say, builds just the program.)
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON \
    -DCORVANE_UPDATE_TEST_KEY=ON >/dev/null
# End-to-end tests alone need only the program.
case "${1:-}" in
    e2e.*) ninja -C build-asan corvane ;;
    *) ninja -C build-asan ;;
esac

# halt_on_error: the first report ends the process with a failure, so a
# test that only checks the exit code still fails. Leaks are checked at exit.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-suppressions.txt:print_suppressions=0"

set -- ${1:+-R "$1"}
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1024x768x24" \
        ctest --test-dir build-asan -L 'unit|e2e' --output-on-failure --timeout 900 -j2 "$@"
else
    ctest --test-dir build-asan -L 'unit|e2e' --output-on-failure --timeout 900 -j2 "$@"
fi
