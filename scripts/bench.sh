#!/usr/bin/env bash
# Builds the libraries, the tool and the benchmark suite in Release and runs
# it. Extra arguments go to the benchmark binary (for example
# --benchmark_filter=512, or --before=LIB --before-tool=TOOL to compare with
# a build from before a change).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVANTREL_BUILD_BENCH=ON -DVANTREL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target vantrel_bench vantrel_cli
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
"$build/bench/vantrel_bench" "$@"
