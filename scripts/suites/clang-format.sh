#!/usr/bin/env bash
# clang-format over every C++ file git tracks, changing nothing: "1 passed, 0 failed" when all are
# formatted, "0 passed, 1 failed" with the differences otherwise.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
if git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
  exit 1
fi
