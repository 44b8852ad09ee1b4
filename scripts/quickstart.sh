#!/usr/bin/env bash
# Sets up the machine, builds the programs it runs (Quorvel, try_Lumbrith and
# the estimation library; not the tests and benchmarks) and runs the main job on the bundled
# example data: Quorvel imports the example survey (examples/porpoise.leg and
# .sig) and estimates it headless with standard deviations, and with the
# example strata and areas files gives the density and abundance table (printed,
# in the JSON and as CSV); then try_Lumbrith
# re-estimates the eight simulated surveys of examples/user.txt and saves its
# histogram. Results land in build/example/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)" --target Quorvel try_Lumbrith Lumbrith

mkdir -p build/example/survey build/example/samples
echo "== Quorvel: import and estimate the example survey" >&2
(cd build/example/survey && ../../bin/Quorvel --import ../../../examples/porpoise --sd --json estimates.json \
    --strata ../../../examples/porpoise.strata --areas ../../../examples/porpoise.areas --csv abundance.csv)
echo "== try_Lumbrith: re-estimate the example samples" >&2
cp examples/user.txt build/example/samples/user.txt
(cd build/example/samples && ../../bin/try_Lumbrith user.txt)
echo "estimates and abundance: build/example/survey/estimates.json; abundance table:" \
    "build/example/survey/abundance.csv; histogram: build/example/samples/user.png" >&2
