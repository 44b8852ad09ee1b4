#!/usr/bin/env bash
# Submits a sharded run to Slurm from a cluster's login node: a job array of N
# shards and a merge job that starts once every shard has ended well. Prints
# the two job ids, "shards ID" and "merge ID", one a line.
#
#   submit.sh study FILE N [--cpus C] [-- try_Lumbrith options]
#       re-estimates the samples of FILE (a user.txt) in N shards; the merge
#       job's output FILE.merge-JOBID.out holds the lines one try_Lumbrith run
#       prints, and FILE's results file and histogram PNG appear beside FILE.
#   submit.sh bootstrap PREFIX B SEED N DIR [--cpus C] [-- Quorvel options]
#       B bootstrap replicates of the survey PREFIX.leg/.sig with seed SEED in
#       N shards that run in DIR (made if need be) and leave their partial
#       files there; the merge job writes the table to DIR/merge-JOBID.out and
#       bootstrap.csv, bootstrap.json and bootstrap_esw.png into DIR.
#
# Paths are taken relative to the current folder, where the jobs run. --cpus C
# gives each shard C CPUs (and as many estimation threads; default 1). The
# programs come from LUMBRITH_BIN (default: the folder of try_Lumbrith on
# PATH). Partition, account and time limit go through sbatch's own variables:
# SBATCH_PARTITION, SBATCH_ACCOUNT, SBATCH_TIMELIMIT.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
usage() {
  echo "usage:" >&2
  # The comment at the top of this script, from the first command form on.
  sed -n '/^#   submit.sh study/,/^[^#]/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}
whole() { [[ "$1" =~ ^[0-9]+$ ]] && [ "${#1}" -le 9 ]; }

[ $# -ge 1 ] || usage
mode="$1"
shift
case "$mode" in
  study)
    [ $# -ge 2 ] || usage
    file="$1" shards="$2"
    shift 2
    [ -r "$file" ] || { echo "submit.sh: $file: cannot be read" >&2; exit 2; }
    shard_args=(study "$file")
    merge_args=(study "$file")
    merge_out="$file.merge-%j.out"
    shard_log="$file.slurm-%A_%a.log"
    shard_dir="$PWD"
    program=try_Lumbrith
    ;;
  bootstrap)
    [ $# -ge 5 ] || usage
    prefix="$1" replicates="$2" seed="$3" shards="$4" dir="$5"
    shift 5
    for f in "$prefix.leg" "$prefix.sig"; do
      [ -r "$f" ] || { echo "submit.sh: $f: cannot be read" >&2; exit 2; }
    done
    whole "$replicates" && whole "$seed" || { echo "submit.sh: B and SEED must be whole numbers" >&2; exit 2; }
    if [ "$shards" -gt "$replicates" ] 2>/dev/null; then
      echo "submit.sh: $shards shards of $replicates replicates: every shard needs at least one" >&2
      exit 2
    fi
    mkdir -p "$dir"
    # Quorvel writes user.txt into the folder it runs in: the shards run in DIR
    # (each task in a folder of its own there), so that they leave alone a
    # user.txt of the submitting folder and each other's.
    shard_dir="$(cd "$dir" && pwd)"
    prefix_path="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
    shard_args=(bootstrap "$prefix_path" "$replicates" "$seed" .)
    merge_args=(bootstrap "$dir")
    merge_out="$dir/merge-%j.out"
    shard_log="$shard_dir/slurm-%A_%a.log"
    program=Quorvel
    ;;
  -h | --help) usage ;;
  *) echo "submit.sh: the first argument must be study or bootstrap, not $mode" >&2; exit 2 ;;
esac
if ! whole "$shards" || [ "$shards" -lt 1 ]; then
  echo "submit.sh: N = $shards: the number of shards must be a whole number of at least 1" >&2
  exit 2
fi

cpus=1
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus)
      [ $# -ge 2 ] && whole "$2" && [ "$2" -ge 1 ] || { echo "submit.sh: --cpus needs a whole number" >&2; exit 2; }
      cpus="$2"
      shift 2
      ;;
    --) shift; shard_args+=("$@"); break ;;
    *) echo "submit.sh: unknown option $1 (program options go after --)" >&2; exit 2 ;;
  esac
done

if [ -z "${LUMBRITH_BIN:-}" ]; then
  found="$(command -v "$program" || true)"
  [ -n "$found" ] || { echo "submit.sh: $program is not on PATH; set LUMBRITH_BIN to its folder" >&2; exit 2; }
  LUMBRITH_BIN="$(dirname "$found")"
fi
export LUMBRITH_BIN

array_id="$(sbatch --parsable --chdir="$shard_dir" --array="0-$((shards - 1))" --cpus-per-task="$cpus" \
  --output="$shard_log" "$here/shard.sbatch" "${shard_args[@]}")"
array_id="${array_id%%;*}"
# A shard that fails cancels the merge instead of leaving it waiting for ever.
merge_id="$(sbatch --parsable --chdir="$PWD" --dependency="afterok:$array_id" --kill-on-invalid-dep=yes \
  --output="$merge_out" "$here/merge.sbatch" "${merge_args[@]}")"
merge_id="${merge_id%%;*}"
echo "shards $array_id"
echo "merge $merge_id"
echo "submit.sh: the merged output will be in ${merge_out//%j/$merge_id}" >&2
