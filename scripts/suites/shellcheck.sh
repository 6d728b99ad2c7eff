#!/usr/bin/env bash
# Runs shellcheck over every shell script of the repository: files named *.sh and files whose first line
# runs sh or bash. Prints "N passed, N failed" counting scripts; a missing shellcheck is a failure.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

if ! command -v shellcheck >/dev/null; then
  echo "shellcheck is not installed"
  echo "0 passed, 1 failed"
  exit 1
fi

# Tracked and not-yet-added files alike, so a new script is checked before its first commit.
scripts=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  first=
  [[ $f == *.sh ]] || IFS= read -r first <"$f" 2>/dev/null
  if [[ $f == *.sh || $first =~ ^#!.*[/\ ](ba)?sh(\ |$) ]]; then
    scripts+=("$f")
  fi
done < <(git ls-files -z --cached --others --exclude-standard)

passed=0
failed=0
for f in "${scripts[@]}"; do
  if shellcheck -f gcc "$f"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
((passed + failed)) || echo "no shell scripts found"
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
