#!/usr/bin/env bash
# Static analysis of the library sources (correlation, interpolation, solvers),
# the host layer (host, host/filters, host_api), the tools and the fuzz targets:
# clang-tidy (checks in .clang-tidy) and cppcheck (suppressions in
# .cppcheck-suppressions), with the flags of the build's compile_commands.json.
# Any finding fails. LINT_TESTS=1 adds tests/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang-tidy cppcheck
build=${BUILD_DIR:-build}
# compile_commands.json is written when the build is configured.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null

sources=$(git ls-files 'correlation/*.cpp' 'interpolation/*.cpp' 'solvers/*.cpp' 'host/*.cpp' 'host_api/*.cpp' 'tools/*.cpp' \
  'fuzz/*.cpp')
if [ "${LINT_TESTS:-0}" = 1 ]; then sources="$sources $(git ls-files 'tests/*.cpp')"; fi
echo "lint: clang-tidy" >&2
# shellcheck disable=SC2086
printf '%s\n' $sources | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2> >(grep -v -E '^[0-9]+ warnings? generated|^Suppressed|^Use -header-filter|^$' >&2)

echo "lint: cppcheck" >&2
skip=()
for dir in */; do
  case "${dir%/}" in
    correlation | interpolation | solvers | host | host_api | tools | fuzz | include) ;;
    tests) [ "${LINT_TESTS:-0}" = 1 ] || skip+=(-i tests) ;;
    *) skip+=(-i "${dir%/}") ;;
  esac
done
cppcheck --project="$build/compile_commands.json" --library=googletest --library=posix \
  --enable=warning,style,performance,portability --std=c++20 --inline-suppr \
  --suppressions-list=.cppcheck-suppressions --error-exitcode=1 --quiet "${skip[@]}"
echo "lint: clean" >&2
