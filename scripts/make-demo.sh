#!/usr/bin/env bash
# `make demo`: builds every program in a Release build, quietly, and plays the
# demo song.
set -u
unset MAKEFLAGS MAKELEVEL MFLAGS
build=$1
jobs=$2
mkdir -p "$build"
log=$build/demo-build.log
echo "building every program in $build (log: $log)"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release && cmake --build "$build" -j"$jobs"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "make demo: the build FAILED; see $log"
  exit 1
fi
exec "$build/apps/tesselplay/tesselplay" --demo
