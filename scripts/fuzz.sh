#!/usr/bin/env bash
# Runs every fuzz harness (or the ones named) for SECONDS each, one after the
# other: scripts/fuzz.sh [SECONDS] [HARNESS...]   (default 600 seconds)
# FUZZ_RUNS=N ends a harness's run after N executions if that comes first.
# Builds the fuzz preset first. New inputs collect in build-fuzz/fuzz/long/NAME
# (the seed corpus in fuzz/corpus is only read); an input that fails is saved
# there as crash-*, timeout-*, leak-* or oom-* and ends that harness's run. The
# last lines print executions, time and findings per harness.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true
all=(leg_file sighting_file covariates_file user_file review_ini map_file access_export typed_time)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")

export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
cmake --preset fuzz >/dev/null || exit 1
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" || exit 1

# A small ASan quarantine (16 MB) keeps the runs fast and still holds back
# every input's frees.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summary=()
status=0
for h in "${harnesses[@]}"; do
  work=build-fuzz/fuzz/long/$h
  mkdir -p "$work"
  dirs=("$work" "fuzz/corpus/$h")
  [ -d "fuzz/regressions/$h" ] && dirs+=("fuzz/regressions/$h")
  log=$work/run.log
  echo "== fuzz_$h for ${seconds}s (log: $log)" >&2
  start=$(date +%s)
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=16} build-fuzz/bin/fuzz_$h -max_total_time="$seconds" ${FUZZ_RUNS:+-runs="$FUZZ_RUNS"} -timeout=10 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="$work/" "${dirs[@]}" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(ls "$work" | grep -cE '^(crash|timeout|leak|oom|slow-unit)-' || true)
  summary+=("fuzz_$h: ${runs:-?} executions in ${took}s, exit $rc, $findings findings")
  [ "$rc" -ne 0 ] && status=1
done
printf '%s\n' "${summary[@]}"
exit $status
