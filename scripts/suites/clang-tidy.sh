#!/usr/bin/env bash
# clang-tidy over our own C++ translation units, as listed in the build's compile database.
#   scripts/suites/clang-tidy.sh [FOLDER...]   (default: every folder of ours)
# BUILD_DIR names the build (default build); JOBS the parallel runs (default nproc).
# Prints "N passed, N failed" counting translation units without and with findings; a missing
# clang-tidy or compile database is one failure, never a silent pass.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
folders=("$@")
((${#folders[@]})) || folders=(framework context src tools e2e bench services)

fail() {
  echo "clang-tidy: $1"
  echo "0 passed, 1 failed"
  exit 1
}

tidy=$(command -v clang-tidy || command -v clang-tidy-14) || fail "clang-tidy is not installed"
db=$build/compile_commands.json
[ -f "$db" ] || fail "no compile database at $db (configure the build first)"
for f in "${folders[@]}"; do
  [ -d "$f" ] || fail "no folder $f"
done

# Our sources only: generated tables and scripts live in the build folder, and assembly is not C++.
alternation=$(
  IFS='|'
  echo "${folders[*]%/}"
)
mapfile -t units < <(
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$db" |
    grep -E "^$root/($alternation)/.*\.cpp$" | sort -u
)
((${#units[@]})) || fail "the compile database lists no sources under ${folders[*]}"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Headers count where they live: a finding in a header of ours fails each unit that includes it.
header_filter="^$root/(framework|context|src|tools|e2e|bench|services)/"

# The inner script gets its values as arguments, so its $-expansions stay single-quoted.
# shellcheck disable=SC2016
printf '%s\0' "${units[@]}" |
  xargs -0 -r -P "$jobs" -I{} bash -c '
    log=$0/$(echo "$4" | tr / _).log
    if "$1" -p "$2" --quiet --header-filter="$3" "$4" >"$log" 2>&1 &&
      ! grep -qE "(warning|error):" "$log"; then
      rm -f "$log"
    fi
  ' "$logs" "$tidy" "$build" "$header_filter" {}

failed=0
for log in "$logs"/*.log; do
  [ -f "$log" ] || continue
  failed=$((failed + 1))
  # The standard headers' warning count is noise once the filter has hidden them.
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log"
done
if ((failed)); then
  echo "-- findings by check (a header's finding counts once):"
  cat "$logs"/*.log | grep -E '^/.*: (warning|error): ' | sort -u |
    sed -E 's/.*\[([a-z0-9.-]+)(,-warnings-as-errors)?\]$/\1/' | sort | uniq -c | sort -rn
fi
echo "$((${#units[@]} - failed)) passed, $failed failed"
((failed == 0))
