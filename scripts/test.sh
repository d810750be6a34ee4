#!/usr/bin/env bash
# Builds everything and runs the test suite: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE long
# The Python package, installed into build/venv from the libraries just built.
VANTREL_BUILD_DIR="$build" bash scripts/python_test.sh
