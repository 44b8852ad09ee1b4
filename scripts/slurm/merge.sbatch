#!/usr/bin/env bash
# The merge of a sharded run, after every task of its job array has ended well
# (sbatch --dependency=afterok:ARRAY_JOB_ID):
#   sbatch merge.sbatch study FILE
#   sbatch merge.sbatch bootstrap DIR
# A study gives what one try_Lumbrith run over FILE gives: the lines on this
# job's output, FILE's results file and histogram PNG beside it. A bootstrap
# gives the table on this job's output and bootstrap.csv, bootstrap.json and
# bootstrap_esw.png in DIR. A missing, repeated or foreign shard stops it with
# a message naming the shard and nothing merged.
#SBATCH --job-name=lumbrith-merge
set -euo pipefail

bin="${LUMBRITH_BIN:+$LUMBRITH_BIN/}"
export QT_QPA_PLATFORM=offscreen

mode="${1:?study or bootstrap}"
case "$mode" in
  study)
    exec "${bin}try_Lumbrith" --merge "${2:?FILE}"
    ;;
  bootstrap)
    dir="${2:?DIR}"
    exec "${bin}Quorvel" --merge-bootstrap "$dir" --csv "$dir/bootstrap.csv" --json "$dir/bootstrap.json" \
      --plots "$dir"
    ;;
  *)
    echo "merge.sbatch: the first argument must be study or bootstrap, not $mode" >&2
    exit 2
    ;;
esac
