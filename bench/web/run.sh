#!/usr/bin/env bash
# Web budget: builds the page into a temporary folder and prints the brotli sizes that the first
# screen costs.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
npx --no-install vite build --logLevel error --manifest --outDir "$out" --emptyOutDir >/dev/null
node bench/web/budget.mjs "$out"
