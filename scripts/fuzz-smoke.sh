#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one briefly over its seeds.
set -eu
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-20}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, fuzz smoke run skipped"
  exit 0
fi
jobs=$(nproc)
CC=clang CXX=clang++ cmake -S . -B "$build" -DTESSEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
shared=${TESSEL_SHARED:-$(pwd)/../shared}
# Absolute paths: the mesh tools' target works in a folder of its own.
build=$(cd "$build" && pwd)
here=$(pwd)
status=0
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds+=("$here/fuzz/seeds/$name")
  # The song merger reads S3M files: the module seeds hold some.
  [ "$name" = fuzz_songmerge ] && seeds+=("$here/fuzz/seeds/fuzz_load_module")
  [ -d "$shared/bad-input" ] && seeds+=("$shared/bad-input")
  [ -d "$shared/modules" ] && seeds+=("$shared/modules")
  echo "fuzz: $name for ${seconds}s"
  # A fixed seed: a slower machine runs a prefix of the same inputs.
  if ! ASAN_OPTIONS=detect_leaks=1 "$target" -seed=1 -max_total_time="$seconds" -rss_limit_mb=2048 \
       -max_len=1048576 "$corpus" "${seeds[@]}" >"$build/$name.log" 2>&1; then
    echo "fuzz: $name found a fault; see $build/$name.log" >&2
    tail -n 40 "$build/$name.log" >&2
    status=1
  fi
done
exit $status
