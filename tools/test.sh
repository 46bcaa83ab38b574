#!/usr/bin/env bash
# Builds everything and runs every test. "--sanitize" builds with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan, runs the unit tests there, gives each fuzz target a few
# seconds over its seed corpus and, beside both, races the program for minutes under Xvfb (the
# "--warp" soak, which must leak nothing). KV_JOBS caps the parallel build and test jobs (default:
# every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
jobs=${KV_JOBS:-$(nproc)}
if [ "${1:-}" = "--sanitize" ]; then
  b="$top/build-asan"
  CC=clang CXX=clang++ cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON \
    -DKV_FUZZ=ON -DKV_BENCH=OFF
  cmake --build "$b" -j "$jobs"
  # Leak checks are on for every test and fuzz target; the out-of-memory test adds
  # allocator_may_return_null for itself (tests/CMakeLists.txt).
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  # The soak races for minutes by the clock, so it runs beside the unit and fuzz labels.
  xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$b" -R '^app_program_soak_e2e_test$' \
    --output-on-failure > "$b/soak.log" 2>&1 &
  soak=$!
  ctest --test-dir "$b" -L unit --output-on-failure -j "$jobs"
  ctest --test-dir "$b" -L fuzz --output-on-failure -j "$jobs"
  status=0
  wait "$soak" || status=$?
  cat "$b/soak.log"
  exit "$status"
fi
b="$top/build"
cmake -S "$top" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$b" -j "$jobs"
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$b" --output-on-failure -j "$jobs"
