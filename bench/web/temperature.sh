#!/usr/bin/env bash
# Temperature sheet in Chromium: builds the page and the widget harness into a temporary folder,
# serves them with the page server (the application's policy with its style nonce) and prints the
# timings of toSheetData and of both drawings of a full week (every slot filled) with the 200 ms
# goal of each mode, and of 30 days paged by week.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
pageserver=$BUILD_DIR/e2e/pageserver/torvanel-pageserver
[ -x "$pageserver" ] || { echo "page server not built: $pageserver" >&2; exit 1; }
echo "== temperature sheet in Chromium (bench/web/temperature.sh)"

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
npx --no-install vite build --logLevel error --outDir "$site" --emptyOutDir >"$work/build.log" 2>&1
npx --no-install vite build --logLevel error -c e2e/browser/harness/vite.config.ts --outDir "$site/harness" \
  >>"$work/build.log" 2>&1
"$pageserver" --port 0 --dist "$site" >"$work/pageserver.log" 2>&1 &
pid=$!
origin=
for _ in $(seq 100); do
  origin=$(grep -aoE -m 1 'http://127\.0\.0\.1:[0-9]+' "$work/pageserver.log" || true)
  [ -n "$origin" ] && break
  sleep 0.1
done
[ -n "$origin" ] || { echo "page server did not start:" >&2; cat "$work/pageserver.log" >&2; exit 1; }
node bench/web/temperature.mjs "$origin"
