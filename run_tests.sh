#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs the whole suite:
# the unit tests, the hosting tests of the built deliverables (JUCE hosting, dlopen,
# Ardour headless) in a normal build, then the unit tests again under ASan and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh debian-packages.txt debian-test-packages.txt
jobs=$(nproc)

# Tests that open windows or OpenGL need a display; start a private one when there is none.
if [[ -z "${DISPLAY:-}" ]]; then
    export DISPLAY=:97
    Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
fi
export HOME=${HOME:-/root}

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release
cmake --build build-test -j "$jobs"

# The sanitizer builds compile at the lowest priority while the Release tests run: those mostly
# wait (on windows, child processes, timers), and the compiler takes only the time they leave
# idle. Their output goes to a log, shown when they fail.
sanitizer_builds() {
    set -e
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_SANITIZE=ON -DKG_BUILD_BENCH=OFF -DKG_BUILD_HOST_TESTS=OFF
    cmake --build build-asan -j "$jobs" --target kg_unit_tests
    # The threads that touch the state at once, the update check's worker against the message
    # loop, the control panel following parameters written on other threads and the preset bar
    # hearing of a restore on a host thread, under ThreadSanitizer: only their own small test
    # program is built this way.
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_TSAN=ON -DKG_BUILD_BENCH=OFF -DKG_BUILD_HOST_TESTS=OFF
    cmake --build build-tsan -j "$jobs" --target concurrency_tests
}
# A session of their own, so that a failing run stops the compilers too.
jobs=$jobs setsid nice -n 19 bash -c "$(declare -f sanitizer_builds); sanitizer_builds" >sanitizer-builds.log 2>&1 &
sanitizer_pid=$!
trap 'kill -- -$sanitizer_pid 2>/dev/null || true; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT

(cd build-test && ctest --output-on-failure -j "$jobs" --timeout 900)

if ! wait "$sanitizer_pid"; then
    tail -n 200 sanitizer-builds.log
    echo "The sanitizer builds failed (whole log: sanitizer-builds.log)" >&2
    exit 1
fi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs" -L unit --timeout 900)
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build-tsan && ctest --output-on-failure -j "$jobs" -R '^(StateThreads|VersionCheckerThreads|CtrlPanelThreads|PresetBarThreads)\.' --timeout 900)

# Not a test: a short run that puts the processor's real-time factor into the log, once nothing
# else runs.
build-test/bench/kg_bench --benchmark_min_time=0.1
