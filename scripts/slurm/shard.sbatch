#!/usr/bin/env bash
# One shard of a sharded run, as one task of a Slurm job array:
#   sbatch --array=0-(N-1) shard.sbatch study FILE [try_Lumbrith options]
#   sbatch --array=0-(N-1) shard.sbatch bootstrap PREFIX B SEED DIR [Quorvel options]
# The task's SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT are the shard K and
# the number of shards N. The programs are taken from LUMBRITH_BIN when set
# (submit.sh sets it), otherwise from PATH. Each task uses the CPUs Slurm gave it.
#SBATCH --job-name=lumbrith-shard
set -euo pipefail

: "${SLURM_ARRAY_TASK_ID:?run this as a job array: sbatch --array=0-(N-1) ...}"
: "${SLURM_ARRAY_TASK_COUNT:?run this as a job array: sbatch --array=0-(N-1) ...}"
shard="$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT"
threads="${SLURM_CPUS_PER_TASK:-1}"
bin="${LUMBRITH_BIN:+$LUMBRITH_BIN/}"
export QT_QPA_PLATFORM=offscreen

mode="${1:?study or bootstrap}"
shift
case "$mode" in
  study)
    file="${1:?FILE}"
    shift
    exec "${bin}try_Lumbrith" "$file" --shard "$shard" --threads "$threads" "$@"
    ;;
  bootstrap)
    prefix="${1:?PREFIX}" replicates="${2:?B}" seed="${3:?SEED}" dir="${4:?DIR}"
    shift 4
    mkdir -p "$dir"
    dir="$(cd "$dir" && pwd)"
    case "$prefix" in /*) ;; *) prefix="$PWD/$prefix" ;; esac
    # Quorvel writes the full-data fit's user.txt into the folder it runs in:
    # each task runs in a folder of its own, so that tasks running at the same
    # time never replace each other's file (the run would stop on it).
    work="$(mktemp -d "$dir/.shard-$SLURM_ARRAY_TASK_ID.XXXXXX")"
    status=0
    (cd "$work" && "${bin}Quorvel" --import "$prefix" --bootstrap "$replicates" --seed "$seed" --shard "$shard" \
      --shard-dir "$dir" --threads "$threads" "$@") || status=$?
    rm -rf -- "$work"
    exit "$status"
    ;;
  *)
    echo "shard.sbatch: the first argument must be study or bootstrap, not $mode" >&2
    exit 2
    ;;
esac
