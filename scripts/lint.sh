#!/usr/bin/env bash
# Static analysis: clang-tidy (checks in .clang-tidy) over the library and
# fuzz sources, and cppcheck (suppressions in .cppcheck-suppressions) over
# everything in the build's compile_commands.json, tests included. Any
# finding fails. LINT_TESTS=1 runs clang-tidy over the tests too (slower).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang-tidy cppcheck
build=${BUILD_DIR:-build}
# compile_commands.json is written when the build is configured.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

sources=$(git ls-files 'correlation/*.cpp' 'interpolation/*.cpp' 'solvers/*.cpp' 'fuzz/*.cpp')
if [ "${LINT_TESTS:-0}" = 1 ]; then sources="$sources $(git ls-files 'tests/*.cpp')"; fi
echo "lint: clang-tidy" >&2
# shellcheck disable=SC2086
printf '%s\n' $sources | xargs -P "$(nproc)" -n 2 clang-tidy -p "$build" --quiet 2> >(grep -v -E '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter|^$' >&2)

echo "lint: cppcheck" >&2
cppcheck --project="$build/compile_commands.json" --library=googletest --library=posix \
  --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
  --suppressions-list=.cppcheck-suppressions --error-exitcode=1 --quiet \
  -i "$build" -i build-asan -i build-fuzz -i build-tsan
echo "lint: clean" >&2
