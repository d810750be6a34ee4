#!/usr/bin/env bash
# ThreadSanitizer run of the multi-threaded tests: clang with LLVM's OpenMP
# runtime and its Archer tool, which tells ThreadSanitizer about OpenMP's
# barriers and task hand-overs (without it every parallel region reports
# false races; GCC's libgomp has no such tool).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clang libclang-rt-14-dev libomp-14-dev
build=${BUILD_DIR:-build-tsan}
targets=(thread_safety_test tiff_rows_test fuzz_replay_vantrel fuzz_replay_interpolate2d fuzz_replay_frame_cubic)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVANTREL_SANITIZE=thread >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

archer=$(dpkg -L libomp-14-dev | grep '/libarcher\.so$' | head -n 1)
export OMP_TOOL_LIBRARIES="$archer"
export TSAN_OPTIONS="ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1"
"$build/tests/correlation/thread_safety_test" --gtest_brief=1
"$build/tests/host/tiff_rows_test" --gtest_brief=1   # a file's strips read from several threads
for t in vantrel interpolate2d frame_cubic; do
  "$build/tests/fuzz/fuzz_replay_$t" "tests/fuzz/regressions/$t" "fuzz/corpus/$t" > /dev/null
done
echo "tsan: ${targets[*]}: no reports" >&2
