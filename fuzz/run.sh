#!/usr/bin/env bash
# Builds the fuzz targets in build/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, libFuzzer) and runs every target for the given
# number of seconds (default 60), all at once. Fails when any target reports
# a finding (crash, leak, overflow, timeout, out-of-memory); the reproducers
# are left in build/fuzz/artifacts/<target>/.
#
#   bash fuzz/run.sh [seconds] [targets...]
#   FUZZ_JOBS=n  at most n targets at once (default: all)
#   FUZZ_SEED=n  fixed random seed, for a repeatable run (CI uses one)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
shift || true

build=$root/build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSDIF_FUZZ=ON -DSDIF_SANITIZE=ON -DSDIF_BUILD_MEX=OFF \
  -DSDIF_BUILD_TESTS=ON -DSDIF_BUILD_BENCH=OFF -DSDIF_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"${FUZZ_BUILD_JOBS:-$(nproc)}" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/fuzz_*; do
    name=$(basename "$exe")
    [ "$name" = fuzz_make_corpus ] && continue
    [ -x "$exe" ] && targets+=("${name#fuzz_}")
  done
fi
jobs=${FUZZ_JOBS:-${#targets[@]}}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  local name=$1
  local work=$build/fuzz/corpus/$name art=$build/fuzz/artifacts/$name
  local seeds=()
  mkdir -p "$work" "$art"
  rm -f "$art"/*
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 ${FUZZ_SEED:+-seed=$FUZZ_SEED} \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$art/" \
    "$work" "${seeds[@]}" >"$build/fuzz/$name.log" 2>&1
}

pids=()
names=()
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$name" &
  pids+=($!)
  names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz/$name.log" | tail -1)
  findings=$(find "$build/fuzz/artifacts/$name" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "fuzz_$name: FINDING (exit $status, $findings artifact(s)); see $build/fuzz/$name.log"
    failed=1
  else
    echo "fuzz_$name: clean, ${runs:-?} runs in ${seconds}s"
  fi
done
exit $failed
