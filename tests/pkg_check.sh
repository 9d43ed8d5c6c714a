#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs Quorvel into a staging directory and builds its Debian package, then checks what
# would land on a user's system: exactly the program, the desktop entry, the AppStream metadata,
# the icon, the manual page and the example configuration, and control fields that let apt
# resolve the dependencies on a fresh desktop.
# Nothing is installed system-wide.
#   pkg_check.sh BUILD_DIR DATA_DIR CMAKE CPACK
set -euo pipefail
build=$1 data=$2 cmake=$3 cpack=$4
work=$build/pkg_check
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

expect_same() {  # what, expected, actual
  [ "$2" = "$3" ] && return 0
  fail "$1"
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
}

for tool in desktop-file-validate dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" > /dev/null \
    || { echo "FAIL: $tool is missing (packages desktop-file-utils, dpkg-dev, file)" >&2; exit 1; }
done
[ -x "$build/quorvel" ] || { echo "FAIL: $build/quorvel is not built" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"

# The example names the icon under the Debian prefix; installed elsewhere it must follow.
example_for_prefix() {
  sed "s|^icon=/usr/share/icons/|icon=$1/share/icons/|" "$data/example.Quorvel"
}

check_tree() {  # root prefix: the six files under root/prefix, and nothing else
  local root=$1 prefix=$2
  expect_same "files installed under $prefix" \
"$prefix/bin/quorvel
$prefix/share/applications/quorvel.desktop
$prefix/share/doc/quorvel/example.Quorvel
$prefix/share/icons/hicolor/scalable/apps/quorvel.svg
$prefix/share/man/man1/quorvel.1.gz
$prefix/share/metainfo/org.example.quorvel.metainfo.xml" \
    "$(cd "$root" && find . -type f -o -type l | sed 's|^\.||' | sort)"
  [ -x "$root$prefix/bin/quorvel" ] || fail "$prefix/bin/quorvel is not executable"
  cmp -s "$data/quorvel.desktop" "$root$prefix/share/applications/quorvel.desktop" \
    || fail "desktop entry differs from its source"
  cmp -s "$data/quorvel.svg" "$root$prefix/share/icons/hicolor/scalable/apps/quorvel.svg" \
    || fail "icon differs from its source"
  example_for_prefix "$prefix" | cmp -s - "$root$prefix/share/doc/quorvel/example.Quorvel" \
    || fail "example configuration under $prefix is not the source with its icon line"
  local icon
  icon=$(sed -n 's/^icon=//p' "$root$prefix/share/doc/quorvel/example.Quorvel")
  [ -f "$root$icon" ] || fail "example's icon line names $icon, which was not installed"
  desktop-file-validate "$root$prefix/share/applications/quorvel.desktop" >&2 \
    || fail "installed desktop entry does not validate"
  cmp -s "$data/org.example.quorvel.metainfo.xml" \
    "$root$prefix/share/metainfo/org.example.quorvel.metainfo.xml" \
    || fail "metainfo differs from its source"
  local page=$root$prefix/share/man/man1/quorvel.1.gz
  gzip -dc "$page" | cmp -s "$data/quorvel.1" - || fail "manual page is not its source, compressed"
  # The page as man shows it: every warning of the formatter counts.
  if command -v man > /dev/null; then
    local warnings
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 > /dev/null) || true
    [ -z "$warnings" ] || fail "manual page warnings: $warnings"
    MANWIDTH=80 man -E UTF-8 -l "$page" 2> /dev/null | grep -q '^CONFIGURATION' \
      || fail "manual page has no CONFIGURATION section"
  fi
}

# cmake --install into a DESTDIR, with the usual prefix of a local build.
DESTDIR=$work/destdir "$cmake" --install "$build" --prefix /usr/local > "$work/install.log"
check_tree "$work/destdir" /usr/local

# The Debian package.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" > "$work/cpack.log" \
  || { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one .deb, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
expect_same "package file name" "quorvel_0.30_$arch.deb" "$(basename "$deb")"

# Every entry belongs to root, and the only non-directories are the six files.
expect_same "owners in the package" "root/root" "$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)"
expect_same "files in the package" \
"./usr/bin/quorvel
./usr/share/applications/quorvel.desktop
./usr/share/doc/quorvel/example.Quorvel
./usr/share/icons/hicolor/scalable/apps/quorvel.svg
./usr/share/man/man1/quorvel.1.gz
./usr/share/metainfo/org.example.quorvel.metainfo.xml" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
expect_same "mode of the program" "-rwxr-xr-x" \
  "$(dpkg-deb -c "$deb" | awk '$6 == "./usr/bin/quorvel" {print $1}')"
dpkg-deb -x "$deb" "$work/unpacked"
check_tree "$work/unpacked" /usr
cmp -s "$data/example.Quorvel" "$work/unpacked/usr/share/doc/quorvel/example.Quorvel" \
  || fail "packaged example configuration differs from its source"

field() { dpkg-deb -f "$deb" "$1"; }
expect_same "Package" quorvel "$(field Package)"
expect_same "Version" 0.30 "$(field Version)"
expect_same "Architecture" "$arch" "$(field Architecture)"
depends=$(field Depends)
depends_names=$(tr ',|' '\n' <<< "$depends" | sed 's/(.*//; s/ //g')
# The libraries the program links, and what a fresh desktop may lack: the SVG plug-in, an icon
# theme for the file types and the hicolor tree the program's icon goes into.
for lib in libqt5widgets5 libqt5gui5 libqt5core5a libc6 libstdc++6 libqt5svg5 adwaita-icon-theme \
           hicolor-icon-theme; do
  grep -qxF "$lib" <<< "$depends_names" || fail "Depends does not name $lib: $depends"
done
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] \
  || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
description=$(field Description)
[ "$(head -n 1 <<< "$description")" = "two-panel graphical file manager" ] \
  || fail "Description summary: $description"
[ "$(wc -l <<< "$description")" -gt 1 ] || fail "Description has no long text"
[[ "$(field Recommends)" =~ xdg-utils ]] || fail "Recommends does not name xdg-utils"
[[ "$(field Suggests)" =~ meld ]] || fail "Suggests does not name meld"
# Each package named can be had from Debian: apt knows it, where its lists are there.
if command -v apt-cache > /dev/null && [ -n "$(apt-cache pkgnames adwaita 2> /dev/null)" ]; then
  for name in $depends_names xdg-utils meld; do
    [ -n "$(apt-cache show --no-all-versions "$name" 2> /dev/null)" ] \
      || fail "no package $name is known to apt"
  done
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package checks passed: $deb"
