#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the main job on the bundled
# example data: try_Lumbrith re-estimates the eight simulated surveys of
# examples/user.txt, prints its result lines and saves the histogram.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p build/example
cp examples/user.txt build/example/user.txt
(cd build/example && ../bin/try_Lumbrith user.txt)
echo "histogram saved as build/example/user.png" >&2
