#!/usr/bin/env bash
# scripts/check_links.sh on small documentation trees made here: it passes a
# tree whose links all resolve, fails on a missing file, a missing anchor and
# an anchor of a repeated heading, passes a listed link, and names a listed
# link that resolves again.
#
#   check_links_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d /tmp/lumbrith-links-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT

failed=0
# A tree: README.md linking into docs/, docs/a.md with headings, the checker.
tree() {
  rm -rf "$work/t"
  mkdir -p "$work/t/docs/pics" "$work/t/scripts"
  cp "$source_dir/scripts/check_links.sh" "$work/t/scripts/"
  cat >"$work/t/docs/a.md" <<'EOF'
# A title

## Files (`--strata`, `--areas`)

## Notes

### Notes

    [not a link](indented-code-is-kept.md)

```
[not a link](fenced.md)
```
EOF
  touch "$work/t/docs/pics/p.png"
  printf '%s\n' "$1" >"$work/t/README.md"
  printf '%s\n' "${2:-}" >"$work/t/scripts/known_broken_links.txt"
}

# README text | known list | exit status wanted | text the output must hold
check() {
  tree "$1" "$2"
  local status=0 out
  out=$(bash "$work/t/scripts/check_links.sh" "$work/t" 2>&1) || status=$?
  if [ "$status" -ne "$3" ] || [[ "$out" != *"$4"* ]]; then
    echo "README \"$1\", known \"$2\": exit status $status, output: $out (wanted $3 and: $4)" >&2
    failed=1
  fi
}

check '[a](docs/a.md) [t](docs/a.md#a-title) [f](docs/a.md#files---strata---areas) [p](docs/pics/p.png) [w](https://example.org/x)' \
  '' 0 'every relative link'
check '[n](docs/a.md#notes-1) [d](docs/pics/) `[c](docs/missing.md)`' '' 0 'every relative link'
check '[m](docs/missing.md)' '' 1 'README.md:1: broken link docs/missing.md: no such file'
check '[m](docs/a.md#no-such-heading)' '' 1 'no heading of docs/a.md has the anchor #no-such-heading'
check '[m](docs/a.md#notes-2)' '' 1 '#notes-2'
check '[m](docs/pics/p.png#x)' '' 1 'not Markdown'
check '[m](docs/missing.png)' 'README.md: docs/missing.png' 0 'known broken link'
check '[m](docs/pics/p.png)' 'README.md: docs/pics/p.png' 0 'resolves now, remove it'
check '[m](docs/missing.png) [n](docs/other.png)' 'README.md: docs/missing.png' 1 'broken link docs/other.png'

exit "$failed"
