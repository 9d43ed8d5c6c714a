#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Validates the AppStream metadata as software centres read it, offline.
#   appstream_check.sh DATA_DIR
set -euo pipefail
data=$1
command -v appstreamcli > /dev/null \
  || { echo "SKIP: appstreamcli is missing (package appstream)"; exit 77; }
shopt -s nullglob
files=("$data"/*.metainfo.xml)
[ ${#files[@]} -eq 1 ] || { echo "FAIL: expected one metainfo file, found ${#files[@]}" >&2; exit 1; }
appstreamcli validate --no-net --pedantic "${files[0]}"
# The component names the desktop entry that is installed beside it.
id=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "${files[0]}")
[ -f "$data/$id" ] || { echo "FAIL: launchable $id is not in $data" >&2; exit 1; }
echo "metainfo valid: ${files[0]}"
