#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz and runs each for a bounded time. Each target starts from
# its seed corpus in fuzz/corpus/ and from the inputs earlier runs found,
# kept in ${FUZZ_CORPUS_DIR:-$HOME/.cache/vantrel-fuzz}/<target> (outside the
# source tree, so CI may cache it and longer runs build on shorter ones).
# FUZZ_SECONDS sets the time per target (default 25); FUZZ_TARGETS a
# space-separated subset of the targets. libpng and libtiff are built from
# Debian's source packages with the same instrumentation first
# (scripts/fuzz_libs.sh, once; FUZZ_LIBS=0 uses the system's instead).
# A crashing input is left in build-fuzz/artifacts/; keep it as a regression
# input under tests/fuzz/regressions/<target>/, where the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev libomp-14-dev
seconds=${FUZZ_SECONDS:-25}
kept=${FUZZ_CORPUS_DIR:-$HOME/.cache/vantrel-fuzz}
read -r -a targets <<< "${FUZZ_TARGETS:-vantrel point_cubic frame_cubic interpolate2d inv6 inv3 image_reader host_api}"

# The image decoders instrumented too (FUZZ_LIBS=0: the system's libpng and
# libtiff, which libFuzzer cannot see into); when they cannot be had, the
# run goes on with the system's and says so.
libs=()
build=${BUILD_DIR:-build-fuzz-syslibs}
if [ "${FUZZ_LIBS:-1}" = 1 ]; then
  if prefix=$(bash scripts/fuzz_libs.sh | tail -n 1) && [ -f "$prefix/lib/libpng16.a" ]; then
    build=${BUILD_DIR:-build-fuzz}
    libs=(-DPNG_LIBRARY_RELEASE="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include"
          -DTIFF_LIBRARY_RELEASE="$prefix/lib/libtiff.a" -DTIFF_INCLUDE_DIR="$prefix/include")
    echo "fuzz: libpng and libtiff instrumented, from $prefix" >&2
  else
    echo "fuzz: instrumented libpng and libtiff could not be built; the system's are used" >&2
  fi
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_BUILD_TESTS=OFF "${libs[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
for t in "${targets[@]}"; do
  corpus="$kept/$t"
  mkdir -p "$corpus"
  echo "fuzz: $t for ${seconds}s ($(find "$corpus" -type f | wc -l) inputs kept in $corpus)" >&2
  # New inputs go to the first folder (the kept corpus); the seeds are read only.
  # -close_fd_mask=1: vantrel prints its out-of-margin line whatever verbose
  # says; the target's standard output is closed so it cannot flood the log.
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -close_fd_mask=1 -timeout=20 \
      -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$t-" "$corpus" "fuzz/corpus/$t" 2> "$artifacts/$t.log"; then
    tail -n 60 "$artifacts/$t.log" >&2
    echo "fuzz: $t failed; the input is in $artifacts/ (keep it in tests/fuzz/regressions/$t/)" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$artifacts/$t.log" | sed "s/^/fuzz: $t /" >&2 || true
done
echo "fuzz: ${#targets[@]} targets, no findings" >&2
