#!/usr/bin/env bash
# clang-format over every C++ file git tracks, changing nothing; fails with the differences.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
