#!/usr/bin/env bash
# Compiles our own C++ translation units once more with the Release flags in place of the build's,
# and nothing else: some warnings (GCC's -Wrestrict, -Wmaybe-uninitialized) come only from the
# optimiser at -O3, so a RelWithDebInfo build passes where a Release build fails on -Werror. Each
# unit keeps the build's own command (includes, defines, -Wall -Wextra -Werror), writes no object
# and links nothing.
#   scripts/suites/release-warnings.sh [FOLDER|FILE...]   (default: every folder of ours)
# BUILD_DIR names the configured build whose compile database is used (default build); JOBS the
# parallel compiles (default nproc). Prints "N passed, N failed" counting units without and with a
# warning; a missing compile database is one failure, never a silent pass.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root" || exit 1
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
paths=("$@")
((${#paths[@]})) || paths=(framework context src tools e2e bench services)

fail() {
  echo "release-warnings: $1"
  echo "0 passed, 1 failed"
  exit 1
}

db=$build/compile_commands.json
cache=$build/CMakeCache.txt
if [ ! -f "$db" ] || [ ! -f "$cache" ]; then
  fail "no configured build at $build (configure the build first)"
fi
for p in "${paths[@]}"; do
  [ -e "$p" ] || fail "no folder or file $p"
done

# The build type's flags as CMake adds them to each command, and the Release ones to put instead.
flag() { sed -n "s/^$1:[A-Z]*=//p" "$cache"; }
type=$(flag CMAKE_BUILD_TYPE)
built=$(flag "CMAKE_CXX_FLAGS_${type^^}")
release=$(flag CMAKE_CXX_FLAGS_RELEASE)
[ -n "$release" ] || fail "no Release flags in $cache"

alternation=$(
  IFS='|'
  echo "${paths[*]%/}"
)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One "unit<TAB>command" line per source of ours (generated sources live in the build folder), the
# command unescaped from JSON. CMake writes "file" after "command" in each entry.
sed -n -e 's/^ *"command": "\(.*\)",$/\1/p' -e 's/^ *"file": "\(.*\)",\{0,1\}$/\t\1/p' "$db" |
  paste -d '' - - | awk -F '\t' '{ print $2 "\t" $1 }' |
  grep -E "^$root/($alternation)(/[^"$'\t'"]*)?"$'\t' | grep -E "^[^"$'\t'"]*\.cpp"$'\t' |
  sort -u -t $'\t' -k1,1 >"$logs/units"
[ -s "$logs/units" ] || fail "the compile database lists no sources under ${paths[*]}"

compile() {
  local unit=$1 command=$2 log
  log=$logs/$(tr '/' '_' <<<"$unit").log
  command=${command//\\\"/\"}
  command=${command//\\\\/\\}
  if [ -n "$built" ]; then command=${command/ $built / $release }; else command+=" $release"; fi
  # The object goes nowhere: the build's own objects stay as they are.
  command=$(sed -E 's/ -o [^ ]+ / -o \/dev\/null /' <<<"$command")
  if (cd "$builddir" && eval "$command") >"$log" 2>&1; then
    echo "ok"
  else
    printf '== %s\n%s\nbad\n' "$unit" "$(cat "$log")"
  fi
}
builddir=$(cd "$build" && pwd)
export -f compile
export built release logs builddir
# shellcheck disable=SC2016 # the inner shell expands its own arguments
tr '\t' '\n' <"$logs/units" | xargs -d '\n' -n 2 -P "$jobs" bash -c 'compile "$1" "$2"' _ >"$logs/out" 2>&1
grep -v '^ok$\|^bad$' "$logs/out"
passed=$(grep -c '^ok$' "$logs/out")
failed=$(grep -c '^bad$' "$logs/out")
echo "$passed passed, $failed failed"
((failed == 0))
