#!/usr/bin/env bash
# scripts/slurm/submit.sh refuses a wrong command line with exit status 2 and a
# message naming the argument, before it submits anything: sbatch here is a
# stand-in that records every call, and none may come.
#
#   submit_refusals_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d /tmp/lumbrith-submit-test.XXXXXX)
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/bin"
printf '#!/bin/sh\necho "$@" >>"%s/sbatch-calls"\necho 1\n' "$work" >"$work/bin/sbatch"
chmod +x "$work/bin/sbatch"
export PATH="$work/bin:$PATH" LUMBRITH_BIN="$work/bin"
cd "$work"
cp "$source_dir/examples/porpoise.leg" "$source_dir/examples/porpoise.sig" "$source_dir/examples/user.txt" .

failed=0
# arguments | what the message must hold
while IFS='|' read -r args message; do
  status=0
  # shellcheck disable=SC2086 # the arguments of a case are split on blanks on purpose
  err=$(bash "$source_dir/scripts/slurm/submit.sh" $args 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 2 ] || [[ "$err" != *"$message"* ]]; then
    echo "submit.sh $args: exit status $status, message: $err (wanted 2 and: $message)" >&2
    failed=1
  fi
done <<'CASES'
|usage:
cluster user.txt 4|the first argument must be study or bootstrap, not cluster
study missing.txt 4|missing.txt: cannot be read
study user.txt 0|N = 0: the number of shards must be a whole number of at least 1
study user.txt four|N = four: the number of shards must be a whole number of at least 1
study user.txt -3|N = -3: the number of shards must be a whole number of at least 1
study user.txt 4 --cpus 0|--cpus needs a whole number
study user.txt 4 --threads 2|unknown option --threads (program options go after --)
bootstrap porpoise 8 5 9 boot|9 shards of 8 replicates: every shard needs at least one
bootstrap porpoise eight 5 4 boot|B and SEED must be whole numbers
bootstrap missing 8 5 4 boot|missing.leg: cannot be read
CASES
if [ -e sbatch-calls ]; then
  echo "sbatch was called:" >&2
  cat sbatch-calls >&2
  failed=1
fi
exit "$failed"
