#!/usr/bin/env bash
# Installs what is missing, builds everything with the tests, and runs the whole suite: the
# hosting tests of the built deliverables (JUCE hosting, dlopen, Ardour headless) in a Release
# build, the unit tests under ASan and UBSan, the threads' tests under ThreadSanitizer.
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

# A sanitizer build compiles at the lowest priority while the Release build and its tests run
# (a build leaves a core idle while one large source or a link runs alone, and tests mostly wait
# on windows, child processes and timers; the compiler takes the time they leave), in a session
# of its own so that a failing run stops its compilers too. A new session is a scheduling group
# of its own where the kernel groups sessions (autogroup), and such groups share the cores
# equally whatever their processes' nice values: the group's own nice is set too, or the
# "lowest priority" build takes half the cores from the tests. Output: <dir>.log.
background_build() {
    local dir=$1 target=$2
    shift 2
    setsid nice -n 19 bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
        set -e; cmake -S . -B "$0" "${@:2}"; cmake --build "$0" -j "$1" --target '"$target" \
        "$dir" "$jobs" "$@" >"$dir.log" 2>&1 &
    build_pid=$!
}
finish_build() {
    if ! wait "$build_pid"; then
        tail -n 200 "$1.log"
        echo "The build in $1 failed (whole log: $1.log)" >&2
        exit 1
    fi
}
trap 'kill -- -${build_pid:-0} 2>/dev/null || true; kill ${xvfb_pid:-} 2>/dev/null || true' EXIT

# ctest in a build folder; when a test fails, its failed checks and sanitizer reports are printed
# again at the very end, where a log cut to its head and tail still shows them.
run_ctest() {
    local dir=$1
    shift
    if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 900 "$@"); then
        echo "=== What failed in $dir (the whole output: $dir/Testing/Temporary/LastTest.log)"
        awk -f tools/ctest-failures.awk "$dir/Testing/Temporary/LastTest.log" | tail -n 200 || true
        exit 1
    fi
}

# ASan and UBSan: every unit test, and the rounds of hosts' lives with the instrumented modules.
background_build build-asan "kg_unit_tests lifecycle_tests" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_SANITIZE=ON -DKG_BUILD_BENCH=OFF -DKG_BUILD_HOST_TESTS=OFF

# The Release build: the deliverables and the tests that host them (JUCE hosting, dlopen,
# Ardour), with the tool checks. The unit tests run once, in the sanitizer build, where they
# catch the most.
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DKG_BUILD_UNIT_TESTS=OFF
cmake --build build-test -j "$jobs"
run_ctest build-test
finish_build build-asan

# The threads that touch the state at once, the update check's worker against the message loop,
# the control panel following parameters written on other threads, the preset bar hearing of
# a restore on a host thread and the oversampling figures read while a prepare rebuilds the
# oversamplers, under ThreadSanitizer: only their own small test program is built
# this way, while the ASan tests run.
background_build build-tsan concurrency_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_TSAN=ON -DKG_BUILD_BENCH=OFF -DKG_BUILD_HOST_TESTS=OFF
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-asan -L 'unit|lifecycle'
finish_build build-tsan
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
run_ctest build-tsan -R '^concurrency\.(StateThreads|VersionCheckerThreads|CtrlPanelThreads|PresetBarThreads|OversamplingBankThreads)$'

# Not a test: a short run that puts the processor's real-time factor into the log, once nothing
# else runs (only the audio path's benchmarks: the others are for bench/compare.sh, 46 s more).
build-test/bench/kg_bench --benchmark_min_time=0.1 --benchmark_filter='^(processBlock|circuitBlock|chainOfCleanGains)'
