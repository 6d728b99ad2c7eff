#!/usr/bin/env bash
# The size gate of the services' product code: every services/**/*.cpp outside the test folders
# (tests/, *_test.cpp) holds at most 700 lines; a file that grows past it splits by concern.
# Prints "N passed, N failed" counting files; new files count before their first commit.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
limit=700

passed=0
failed=0
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue
  [[ $f == */tests/* || $f == *_test.cpp ]] && continue
  lines=$(wc -l <"$f")
  if ((lines <= limit)); then
    passed=$((passed + 1))
  else
    echo "$f: $lines lines, over $limit: split it by concern"
    failed=$((failed + 1))
  fi
done < <(git ls-files -z --cached --others --exclude-standard 'services/*.cpp')
((passed + failed)) || echo "no services sources found"
echo "$passed passed, $failed failed"
((failed == 0 && passed > 0))
