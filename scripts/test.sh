#!/usr/bin/env bash
# Sets everything up, builds, and runs every test twice: once in a plain
# build (unit tests and the Octave end-to-end tests) and once under
# AddressSanitizer and UndefinedBehaviorSanitizer (unit tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs")

cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSDIF_SANITIZE=ON -DSDIF_BUILD_MEX=OFF >/dev/null
cmake --build build/asan -j"$jobs"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j"$jobs" -LE octave)

# Fuzz targets (clang, libFuzzer, sanitizers): built and run for a short,
# repeatable time so that they keep building and running; longer runs: fuzz/README.md.
FUZZ_SEED=1 bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
