#!/usr/bin/env bash
# Checks the relative links of the documentation: every link of README.md and
# docs/*.md that is not a web address must name a file or folder that exists
# (relative to the document), and a "#anchor" must name a heading of the
# document it points to (GitHub's heading anchors: lower case, punctuation
# other than "-" and "_" dropped, blanks made "-", "-1", "-2", ... after a
# repeated heading).
#
#   bash scripts/check_links.sh [TOP_FOLDER]
#
# Links listed in scripts/known_broken_links.txt (one per line, as written in
# the document: "README.md: docs/report-example.png") are reported as known
# and do not fail the check; a listed link that resolves again is reported,
# so that the list can be emptied. Links inside fenced code blocks and
# inline code are not links. Exit status 0 when every other link resolves,
# 1 otherwise (each broken link on a line of its own), 2 for a wrong call.
set -euo pipefail

top=${1:-"$(dirname "$0")/.."}
cd "$top" || exit 2
known_file=scripts/known_broken_links.txt

# The anchors of a Markdown file, one a line.
anchors() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { next }
    /^#+[ \t]/ {
      h = $0
      sub(/^#+[ \t]+/, "", h)
      sub(/[ \t]+#*[ \t]*$/, "", h)
      h = tolower(h)
      gsub(/[^a-z0-9 _\200-\377-]/, "", h)  # ASCII punctuation goes; other letters stay
      gsub(/ /, "-", h)
      slug = h
      if (seen[h]++) slug = h "-" (seen[h] - 1)
      print slug
    }' "$1"
}

# The link targets of a Markdown file, "LINE TARGET" one a line. A line
# indented by four blanks (or a tab) after a blank line or another such line
# is an indented code block.
links() {
  awk '
    /^```/ { fenced = !fenced; next }
    fenced { next }
    /^(    |\t)/ && (blank || indented) { indented = 1; blank = 0; next }
    { indented = 0; blank = ($0 ~ /^[ \t]*$/) }
    {
      line = $0
      gsub(/`[^`]*`/, "", line)  # inline code
      while (match(line, /\]\([^)]*\)/)) {
        target = substr(line, RSTART + 2, RLENGTH - 3)
        sub(/[ \t]+"[^"]*"$/, "", target)  # a link title
        print NR " " target
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

known() { [[ -f $known_file ]] && grep -qxF -- "$1" <(sed 's/[ \t]*#.*//; /^[ \t]*$/d' "$known_file"); }

failed=0
declare -A used_known=()
for doc in README.md docs/*.md; do
  dir=$(dirname "$doc")
  while read -r line target; do
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    path=${target%%#*}
    anchor=
    [[ $target == *"#"* ]] && anchor=${target#*#}
    if [[ -z $path ]]; then
      file=$doc
    else
      file=$dir/$path; file=${file#./}
    fi
    problem=
    if [[ ! -e $file ]]; then
      problem="no such file: $file"
    elif [[ -n $anchor ]]; then
      if [[ $file != *.md ]]; then
        problem="an anchor into a file that is not Markdown: $file"
      elif ! anchors "$file" | grep -qxF -- "$anchor"; then
        problem="no heading of $file has the anchor #$anchor"
      fi
    fi
    entry="$doc: $target"
    if known "$entry"; then
      used_known[$entry]=1
      if [[ -n $problem ]]; then
        echo "known broken link (scripts/known_broken_links.txt): $doc:$line: $target" >&2
      else
        echo "resolves now, remove it from $known_file: $entry" >&2
      fi
      continue
    fi
    if [[ -n $problem ]]; then
      echo "$doc:$line: broken link $target: $problem" >&2
      failed=1
    fi
  done < <(links "$doc")
done

# A listed link that no document holds any more is stale too.
if [[ -f $known_file ]]; then
  while read -r entry; do
    [[ -z ${used_known[$entry]:-} ]] && echo "no document holds it any more, remove it from $known_file: $entry" >&2
  done < <(sed 's/[ \t]*#.*//; /^[ \t]*$/d' "$known_file")
fi

if ((failed)); then
  echo "check_links: broken links found (fix them, or list a link that another change will mend in $known_file)" >&2
  exit 1
fi
echo "check_links: every relative link of README.md and docs/*.md resolves"
