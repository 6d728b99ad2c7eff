#!/usr/bin/env bash
# The services' C++ suites once more, against code built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build of their own: the shared code's, the assistant's and the
# DRG view's suites built so, and the business suites driving an instrumented server. Any report stops the process that made it (-fno-sanitize-recover=all), so
# an overflow, a bad access or a leak inside a server fails the test that drove it. The build is a
# Debug one at -O1 (assertions on, quick to compile): the warnings of the Release optimiser are
# the main build's to find (make builds Release), since the instrumentation hides some of them.
#   scripts/suites/sanitizers.sh
# SAN_BUILD_DIR names the build (default build-san); JOBS the parallel compiles and tests (default
# nproc). Prints "N passed, N failed" over the tests; a failed configure or build is one failure.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
build=${SAN_BUILD_DIR:-build-san}
case $build in /*) ;; *) build=$PWD/$build ;; esac
jobs=${JOBS:-$(nproc)}
# -w: warnings are the other builds' to find. The instrumentation makes GCC 12 warn of
# uninitialised std::function members inside the standard library's <regex>, which -Werror would
# turn into a failed build.
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -w"

fail() {
  echo "sanitizers: $1"
  echo "0 passed, 1 failed"
  exit 1
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Configured on every run, so that the build always has the flags above.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 \
    -DCMAKE_C_FLAGS_DEBUG=-O1 "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$build.configure.log" 2>&1 ||
  {
    cat "$build.configure.log"
    fail "configure failed"
  }
rm -f "$build.configure.log"
# The instrumented servers and the in-process suites of the shared code, the assistant and the DRG
# view. The
# business suites drive their server over HTTP, so they run from the main build against the
# instrumented server (TORVANEL_BUSINESS_BINARY): the server's code is what they test, and building
# them again would double the compile for no finding.
cmake --build "$build" -j "$jobs" --target torvanel-business torvanel_service_tests assistant_tests drgview_tests ||
  fail "build failed"
main_build=${BUILD_DIR:-build}
[ -d "$main_build/services/business" ] || fail "no main build at $main_build (build it first)"

export UBSAN_OPTIONS=print_stacktrace=1
passed=0
failed=0
rc=0
for dir in "$build/services/common" "$build/services/assistant" "$build/services/drgview" \
  "$main_build/services/business"; do
  out=$(TORVANEL_BUSINESS_BINARY=$build/services/business/torvanel-business \
    ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$jobs" 2>&1) || rc=1
  echo "$out"
  if [[ $out =~ tests\ passed,\ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
exit $rc
