#!/usr/bin/env bash
# Makes the report example of the documentation: docs/report-example/ (the
# page and its figures) and docs/report-example.png (the page as headless
# Chromium draws it), from the bundled example survey.
#
#   bash scripts/report-example.sh [BUILD]
#
# BUILD holds bin/Quorvel (default build). The page is made in a scratch
# folder holding a copy of the example survey, so that it names its input
# files by their plain names; the report test checks that the page kept in
# docs/ is the one the program makes today.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in porpoise.leg porpoise.sig porpoise.strata porpoise.areas; do cp "$root/examples/$f" "$work/"; done
(cd "$work" && "$build/bin/Quorvel" --import porpoise --sd --strata porpoise.strata --areas porpoise.areas \
  --plots report-example --report report-example >/dev/null)
rm -rf "$root/docs/report-example"
mkdir -p "$root/docs/report-example"
cp "$work/report-example/index.html" "$work/report-example/"*.png "$root/docs/report-example/"
HOME="$work" chromium --headless --no-sandbox --disable-gpu --no-first-run --user-data-dir="$work/profile" \
  --screenshot="$root/docs/report-example.png" --window-size=1280,3600 --hide-scrollbars \
  "file://$root/docs/report-example/index.html" >/dev/null 2>&1
echo "docs/report-example/ and docs/report-example.png written" >&2
