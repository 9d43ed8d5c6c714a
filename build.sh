#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a Debian 12 machine for Quorvel, builds it, and then either starts the program or runs
# the whole test suite.
#   ./build.sh run    install what is missing, build, start Quorvel
#   ./build.sh test   install what is missing, build, run every test: in a normal build, again
#                     in an AddressSanitizer + UBSan build, then the fuzzers for a bounded time
# The test command builds in build/, build-asan/ and build-fuzz/; BUILD_DIR, ASAN_BUILD_DIR and
# FUZZ_BUILD_DIR choose other directories, FUZZ_SECONDS the time of each fuzzer (default 30).
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-}
case "$mode" in
  run|test) ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

packages=(cmake ninja-build g++ pkg-config qtbase5-dev qtbase5-dev-tools
          xvfb xauth xdotool util-linux libfiu-dev fiu-utils clang libclang-rt-14-dev)
# The package check needs desktop-file-validate, and dpkg-shlibdeps with file(1) to find the
# package's dependencies; Qt reads SVG icons through libqt5svg5. appstreamcli validates the
# AppStream metadata, and the icon theme the package depends on gives the file types' icons.
packages+=(desktop-file-utils dpkg-dev file libqt5svg5 python3 appstream adwaita-icon-theme)
# The viewer guesses encodings with uchardet, searches with PCRE2 and colours source files with
# KSyntaxHighlighting.
packages+=(libuchardet-dev libpcre2-dev libkf5syntaxhighlighting-dev)
# The copy's extent sharing is tested on a loop-mounted XFS image (as root).
packages+=(xfsprogs)
# Archives are read, extracted and packed with libarchive; the tests and the bench compare with
# its bsdtar.
packages+=(libarchive-dev libarchive-tools)
# A job's end is announced over D-Bus (Qt's D-Bus module comes with qtbase5-dev); the test of it
# starts a private session bus.
packages+=(dbus-daemon)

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

# build DIR [TARGET] [CMAKE OPTIONS...]: an empty TARGET builds everything.
build() {
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null && cmake --build "$dir" ${target:+--target "$target"}
}

install_missing
jobs=$(nproc)

if [ "$mode" = run ]; then
  build build quorvel -DCMAKE_BUILD_TYPE=RelWithDebInfo
  tools/first-start.sh data/example.Quorvel
  exec build/quorvel
fi

build_dir=${BUILD_DIR:-build}
asan_dir=${ASAN_BUILD_DIR:-build-asan}
fuzz_dir=${FUZZ_BUILD_DIR:-build-fuzz}

normal_tests() {
  build "$build_dir" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    && (cd "$build_dir" && ctest --output-on-failure -j "$jobs")
}

# Any sanitizer report fails the process that made it: ASan and UBSan stop at the first report,
# LeakSanitizer reports at exit. Children (setpriv re-executions, Xvfb clients) inherit these.
# The leak suppressions name third-party libraries only.
sanitizer_env() {
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
}

# -O1 keeps the sanitizer build quick to compile and its stack traces exact.
sanitizer_tests() {
  (sanitizer_env
   build "$asan_dir" "" -DQUORVEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
     && cd "$asan_dir" && ctest --output-on-failure -j "$jobs")
}

fuzzers() {
  (sanitizer_env
   cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_FUZZ=ON > /dev/null \
     && cmake --build "$fuzz_dir" --target fuzz_config fuzz_command fuzz_archive \
     && fuzz/run.sh "$fuzz_dir" "${FUZZ_SECONDS:-30}")
}

summary=()
failed=0
stage() {
  local name=$1 start=$SECONDS status=0
  echo "=== $name"
  "$2" || status=$?
  local result="passed"
  [ "$status" -eq 0 ] || { result="FAILED (exit $status)"; failed=1; }
  summary+=("$name: $result in $((SECONDS - start)) s")
}

stage "normal build and tests" normal_tests
stage "sanitizer build and tests" sanitizer_tests
stage "fuzzers" fuzzers
echo "=== Summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
