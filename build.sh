#!/usr/bin/env bash
# Sets up a Debian 12 machine for Quorvel, builds it, and then either starts the program or runs
# the whole test suite.
#   ./build.sh run    install what is missing, build, start Quorvel
#   ./build.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools
          xvfb xauth xdotool util-linux libfiu-dev fiu-utils clang libclang-rt-14-dev)

install_missing() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
  cmake --build "$dir"
}

install_missing
jobs=$(nproc)

if [ "$mode" = run ]; then
  build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  exec build/quorvel
fi

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs")
