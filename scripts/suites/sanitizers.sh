#!/usr/bin/env bash
# The services' C++ suites once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build of their own. Any report stops the process that made it (-fno-sanitize-recover=all), so
# an overflow or a bad access inside a server fails the test that drove it. The build takes the
# Release optimisation (-O3) with the project's -Werror, so it also keeps the warnings that only the
# optimiser finds out of the Release build.
#   scripts/suites/sanitizers.sh
# SAN_BUILD_DIR names the build (default build-san); JOBS the parallel compiles and tests (default
# nproc). Prints "N passed, N failed" over the tests; a failed configure or build is one failure.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${SAN_BUILD_DIR:-build-san}
jobs=${JOBS:-$(nproc)}
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

fail() {
  echo "sanitizers: $1"
  echo "0 passed, 1 failed"
  exit 1
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$build.configure.log" 2>&1 ||
    {
      cat "$build.configure.log"
      fail "configure failed"
    }
  rm -f "$build.configure.log"
fi
# Only the services: their libraries, servers and test binaries (the folder's phony target).
cmake --build "$build" -j "$jobs" --target services/all || fail "build failed"

# Leaks are not reported: a server ends by signal with its caches in place, and the tests judge
# what a request does, not what a process frees at exit.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1
out=$(ctest --test-dir "$build/services" --output-on-failure --timeout 900 -j "$jobs" 2>&1)
rc=$?
echo "$out"
if [[ $out =~ tests\ passed,\ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  echo "$((BASH_REMATCH[2] - BASH_REMATCH[1])) passed, ${BASH_REMATCH[1]} failed"
fi
exit $rc
