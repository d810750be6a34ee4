#!/usr/bin/env bash
# Installs what is missing, builds the vantrel tool and runs its demo: a
# synthetic speckle pair with a known deformation, tracked and checked
# against the truth. Extra arguments go to `vantrel demo`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target vantrel_cli -j"$(nproc)" >/dev/null
"$build/tools/vantrel/vantrel" demo --out out/demo "$@"
