#!/usr/bin/env bash
# Sets everything up, builds the Octave modules in build/release and runs
# examples/demo.m with them: writes build/release/demo/demo.sdif, reads it
# back and prints a summary of what it read.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target Morvel_write_handler Morvel_read_handler

mkdir -p build/release/demo
export SDIF_DEMO_FILE="$PWD/build/release/demo/demo.sdif"
octave-cli --no-gui --norc --no-history --quiet \
  --path "$PWD/build/release/frontend" examples/demo.m
