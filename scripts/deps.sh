#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12: as root through apt-get,
# otherwise it prints the apt-get line and fails.
set -u
build_pkgs="g++ cmake make libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libfltk1.3-dev xvfb xauth xdotool clang libclang-rt-14-dev"
corpus_pkgs="circuslinux-data pachi-data heroes-sound-tracks pingus-data"

missing() {
  local out="" p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out="$out $p"
  done
  echo "$out"
}

need=$(missing $build_pkgs)
corpus=$(missing $corpus_pkgs)
[ -z "$need$corpus" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  if [ -n "$need" ]; then
    apt-get install -y -qq --no-install-recommends $need >/dev/null || { echo "deps: apt-get could not install:$need" >&2; exit 1; }
  fi
  # The real modules are only for the corpus tests, which skip when the files are absent.
  if [ -n "$corpus" ]; then
    apt-get install -y -qq --no-install-recommends $corpus >/dev/null || echo "deps: corpus packages not installed:$corpus (corpus tests will skip)" >&2
  fi
  exit 0
fi

if [ -n "$need" ]; then
  echo "deps: missing packages; run as root:" >&2
  echo "  apt-get install -y --no-install-recommends$need$corpus" >&2
  exit 1
fi
echo "deps: optional corpus packages missing (corpus tests will skip):" >&2
echo "  apt-get install -y --no-install-recommends$corpus" >&2
exit 0
