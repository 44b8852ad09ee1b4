#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite twice:
# an optimised build, and a build under AddressSanitizer and UndefinedBehaviorSanitizer.
# Then builds the fuzz harnesses with clang and runs each briefly (a fixed number
# of executions from its seed corpus and regression inputs).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
for preset in release asan; do
  echo "== $preset: configure and build" >&2
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests" >&2
  ctest --preset "$preset" -j "$jobs"
done

echo "== fuzz: configure and build (clang)" >&2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
echo "== fuzz: short runs" >&2
ctest --preset fuzz -j "$jobs"
