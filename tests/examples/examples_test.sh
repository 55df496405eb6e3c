#!/usr/bin/env bash
# The embedding examples as a user builds and runs them.
#   examples_test.sh render RENDER_MEMORY SONG WORK
#   examples_test.sh live PLAY_LIVE SONG
#   examples_test.sh install BUILD SOURCE SONG WORK
set -eu

fail() { echo "FAIL: $*" >&2; exit 1; }

# A render of ten seconds of SONG by the program $1: the frames it reports, a
# raw file of that size, and sound in it.
check_render() {
  local program=$1 song=$2 raw=$3 out
  rm -f "$raw"
  out=$("$program" "$song" 10 "$raw") || fail "$program exited $?"
  echo "$out"
  [[ $out =~ ^441000\ frames\ at\ 44100\ Hz,\ peak\ ([0-9]+)$ ]] || fail "unexpected report: $out"
  (( BASH_REMATCH[1] > 1000 )) || fail "peak ${BASH_REMATCH[1]}: the render is (nearly) silent"
  [ "$(stat -c %s "$raw")" -eq $((441000 * 4)) ] || fail "$raw holds $(stat -c %s "$raw") bytes"
  ! cmp -s -n $((441000 * 4)) "$raw" /dev/zero || fail "$raw is all zeros"
}

case $1 in
render)
  mkdir -p "$4"
  check_render "$2" "$3" "$4/render.raw"
  ;;
live)
  # Effect, echo on, effect again, quit: through SDL's dummy driver in the test run.
  out=$(printf 'eoeq' | "$2" "$3") || fail "play_live exited $?"
  echo "$out"
  [ "$(grep -c '^effect: instrument [0-9]* on voice [0-3]$' <<<"$out")" -eq 2 ] || fail "two effects expected"
  grep -qx 'echo: on' <<<"$out" || fail "echo not switched on"
  ;;
install)
  build=$2 source=$3 song=$4 work=$5
  rm -rf "$work"
  mkdir -p "$work"
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install failed (see $work/install.log)"
  for f in include/tessel/engine.h lib/libtessel.a lib/pkgconfig/tessel.pc lib/cmake/Tessel/TesselConfig.cmake \
           bin/tesselplay share/man/man1/tesselplay.1 share/doc/tessel/LICENSE; do
    [ -e "$prefix/$f" ] || fail "$f not installed"
  done
  soname=$(objdump -p "$prefix/lib/libtessel.so" | awk '$1 == "SONAME" { print $2 }')
  [ "$soname" = libtessel.so.4 ] || fail "soname '$soname'"
  [ -e "$prefix/lib/$soname" ] || fail "$soname not installed"

  # pkg-config alone gives the compile and link lines.
  export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
  # shellcheck disable=SC2046
  c++ -std=c++20 -o "$work/render_pc" "$source/examples/render_memory.cpp" $(pkg-config --cflags --libs tessel) \
    || fail "build with pkg-config failed"
  LD_LIBRARY_PATH=$prefix/lib check_render "$work/render_pc" "$song" "$work/pc.raw"
  LD_LIBRARY_PATH=$prefix/lib ldd "$work/render_pc" | grep -q "libtessel.so.4 => $prefix/lib" || fail "render_pc does not use the installed libtessel.so"
  pkg-config --variable=license tessel >/dev/null

  # The CMake package, shared and static.
  cmake -S "$source/tests/examples/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DEXAMPLE="$source/examples/render_memory.cpp" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package(Tessel) failed"; }
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "build against Tessel::engine failed"; }
  check_render "$work/cmake/render_shared" "$song" "$work/shared.raw"
  check_render "$work/cmake/render_static" "$song" "$work/static.raw"
  ! ldd "$work/cmake/render_static" | grep -q libtessel || fail "render_static links libtessel.so"

  # The source tree as a sub-project builds the engine alone: no GoogleTest,
  # FLTK or X11 is looked for.
  cmake -S "$source/tests/examples/consumer" -B "$work/sub" -DTESSEL_SOURCE="$source" \
    -DEXAMPLE="$source/examples/render_memory.cpp" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/sub.log" 2>&1 || { cat "$work/sub.log"; fail "sub-project configure failed"; }
  cmake --build "$work/sub" -j4 >>"$work/sub.log" 2>&1 || { tail -n 40 "$work/sub.log"; fail "sub-project build failed"; }
  for program in tesselplay tesseldemo songmerge; do
    [ -z "$(find "$work/sub" -name $program -type f)" ] || fail "the sub-project built $program"
  done
  check_render "$work/sub/render_sub" "$song" "$work/sub.raw"
  rm -rf "$work"
  ;;
*)
  fail "unknown mode $1"
  ;;
esac
