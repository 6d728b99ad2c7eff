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
# Absolute, as the dependency log names files relative to it (ccache rewrites paths so).
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=${JOBS:-$(nproc)}
folders=("$@")
((${#folders[@]})) || folders=(framework context src tools e2e bench services)

fail() {
  echo "clang-tidy: $1"
  echo "0 passed, 1 failed"
  exit 1
}

tidy=${CLANG_TIDY:-$(command -v clang-tidy-22)} || fail "clang-tidy 22 is not installed"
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
# Headers count wherever they live in our folders, whichever folders' units run.
ours="^$root/(framework|context|src|tools|e2e|bench|services)/"

# Each header of ours is checked once, in one unit that includes it, not in every unit that does:
# the build's dependency log (ninja's, from the compiler's depfiles) says who includes what, and each
# header goes to the includer with the fewest headers so far. A unit the log does not know (not built
# yet) checks every header of ours it includes; a header no unit includes is checked on its own.
# Prints "unit<TAB>header" lines, "unit<TAB>" for a unit without headers of its own.
assign_headers() {
  ninja -C "$build" -t deps 2>/dev/null | awk -v build="$build" -v ours="$ours" -v units="$1" '
    function norm(p,   n, parts, out, i, k) {
      if (p !~ /^\//) p = build "/" p
      n = split(p, parts, "/"); k = 0
      for (i = 2; i <= n; i++) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == "..") { if (k) k--; continue }
        out[++k] = parts[i]
      }
      p = ""; for (i = 1; i <= k; i++) p = p "/" out[i]
      return p
    }
    BEGIN { while ((getline u < units) > 0) { unit_of[u] = 1; load[u] = 0 } }
    /^[^ \t].*: #deps/ { unit = ""; first = 1; next }
    /^[ \t]+/ {
      path = $1
      if (first) { first = 0; path = norm(path); if (path in unit_of) { unit = path; known[unit] = 1 }; next }
      if (unit == "" || path !~ /\.(h|hpp)$/) next
      path = norm(path)
      if (path !~ ours) next
      seen[unit, path] = 1
    }
    END {
      for (key in seen) { split(key, pair, SUBSEP); print "pair\t" pair[2] "\t" pair[1] }
      for (u in unit_of) print "unit\t" u "\t" ((u in known) ? "" : "*")
    }' |
    # awk hands its arrays out in an order of its own; sorted, the same tree gets the same
    # assignment (and so the same cache keys) whichever folder it is checked out in.
    LC_ALL=C sort -t $'\t' -k1,1 -k2,2 -k3,3 |
    awk -F '\t' '
      $1 == "unit" { print $2 "\t" $3; next }
      $2 != header { if (header != "") assign(); header = $2; n = 0 }
      { list[++n] = $3 }
      END { if (header != "") assign() }
      function assign(   best, i) {
        best = list[1]
        for (i = 2; i <= n; i++) if (load[list[i]] < load[best]) best = list[i]
        load[best]++
        print best "\t" header
      }'
}
# The regular expression matching exactly the path $1.
exact() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g')"; }
printf '%s\n' "${units[@]}" >"$logs/units"
declare -A filter=()
have_header=()
while IFS=$'\t' read -r unit header; do
  if [ "$header" = "*" ]; then
    filter[$unit]=$ours
  elif [ -n "$header" ]; then
    have_header+=("$header")
    filter[$unit]+="${filter[$unit]:+|}$(exact "$header")"
  else
    : "${filter[$unit]:=}"
  fi
done < <(assign_headers "$logs/units")
# Headers of ours that no unit includes: clang-tidy gives them the flags of a neighbouring unit, and
# such a header is the main file there, where its #pragma once would be a warning.
mapfile -t loose < <(
  git ls-files "${folders[@]}" | grep -E '\.(h|hpp)$' | sed "s|^|$root/|" | sort -u |
    comm -23 - <(printf '%s\n' "${have_header[@]}" | sort -u)
)
for header in "${loose[@]}"; do
  [ -n "${filter[$header]+x}" ] && continue
  # Without the dependency log every unit filters our folders, which covers these too.
  [ -f "$build/.ninja_deps" ] || break
  units+=("$header")
  filter[$header]=$(exact "$header")
done

# A unit whose inputs are byte for byte those of a clean run before is clean again: its verdict is
# kept under a key of the tool, the configurations, its filter, its commands and every file it
# includes (tidy-keys.mjs), like a compiler cache's. TIDY_CACHE names the folder; "off" runs all.
cache=${TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torvanel/clang-tidy}
declare -A key=()
if [ "$cache" != off ] && mkdir -p "$cache" 2>/dev/null; then
  for unit in "${units[@]}"; do
    printf '%s\t%s\n' "$unit" "${filter[$unit]-$ours}"
  done >"$logs/filters"
  mapfile -t configs < <(git ls-files '.clang-tidy' '*/.clang-tidy' | sed "s|^|$root/|")
  while IFS=$'\t' read -r unit k; do key[$unit]=$k; done < <(
    ninja -C "$build" -t deps 2>/dev/null |
      node "$root/scripts/suites/tidy-keys.mjs" "$root" "$db" "$logs/units" "$logs/filters" \
        "$("$tidy" --version)" "${configs[@]}"
  )
else
  cache=off
fi

# The inner script gets its values as arguments, so its $-expansions stay single-quoted. A unit with
# no header of its own filters on a path no header has. The compile database holds GCC's flags, and
# clang knows not all of GCC's warnings (-Wno-restrict): GCC checks its own flags.
reused=0
for unit in "${units[@]}"; do
  k=${key[$unit]:-}
  if [ -n "$k" ] && [ -f "$cache/$k" ]; then
    reused=$((reused + 1))
    continue
  fi
  printf '%s\0%s\0%s\0' "$unit" "${filter[$unit]-$ours}" "${k:+$cache/$k}"
done >"$logs/runs"
# shellcheck disable=SC2016
xargs -0 -r -n 3 -P "$jobs" bash -c '
    log=$0/$(echo "$3" | tr / _).log
    if "$1" -p "$2" --quiet --extra-arg=-Wno-pragma-once-outside-header \
      --extra-arg=-Wno-unknown-warning-option \
      --header-filter="${4:-^\$}" "$3" >"$log" 2>&1 &&
      ! grep -qE "(warning|error):" "$log"; then
      rm -f "$log"
      [ -z "$5" ] || : >"$5"
    fi
  ' "$logs" "$tidy" "$build" <"$logs/runs"
[ "$cache" = off ] || echo "clang-tidy: $reused of ${#units[@]} units unchanged since a clean run ($cache)"

failed=0
for log in "$logs"/*.log; do
  [ -f "$log" ] || continue
  failed=$((failed + 1))
  # The standard headers' warning count is noise once the filter has hidden them.
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log"
done
if ((failed)); then
  echo "-- findings by check:"
  cat "$logs"/*.log | grep -E '^/.*: (warning|error): ' | sort -u |
    sed -E 's/.*\[([a-z0-9.-]+)(,-warnings-as-errors)?\]$/\1/' | sort | uniq -c | sort -rn
fi
echo "$((${#units[@]} - failed)) passed, $failed failed"
((failed == 0))
