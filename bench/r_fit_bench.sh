#!/usr/bin/env bash
# The cost of a fit of the example survey from R against the same fit on the
# command line, in one run: the median wall time of RUNS fits by
# `Quorvel --import examples/porpoise` (process start included) and of RUNS
# calls of fit_survey() in one R session (the package loaded once), and their
# ratio. Target: R / command line <= 1.02.
#
#   bash bench/r_fit_bench.sh BUILD [RUNS] [R_LIBRARY]
#
# BUILD holds bin/Quorvel; R_LIBRARY holds the installed package (default: R's
# own search path). Both fits are without the standard deviations (--sd), so
# the numbers compare one estimation each.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quorvel="$(cd "${1:?usage: r_fit_bench.sh BUILD [RUNS] [R_LIBRARY]}" && pwd)/bin/Quorvel"
runs="${2:-5}"
if [ -n "${3:-}" ]; then export R_LIBS="$3${R_LIBS:+:$R_LIBS}"; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cli=()
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$quorvel" --import "$root/examples/porpoise" >/dev/null 2>&1
  cli+=("$(echo "$(date +%s.%N) - $start" | bc)")
done
cli_median="$(printf '%s\n' "${cli[@]}" | sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}')"

Rscript -e "
  suppressMessages(library(lumbrith))
  s <- read_survey('$root/examples/porpoise')
  t <- replicate($runs, system.time(fit_survey(s, sd = FALSE))[['elapsed']])
  r <- median(t)
  cat(sprintf('command line %.3f s, R %.3f s, ratio %.3f (target <= 1.02)\n', $cli_median, r, r / $cli_median))
"
