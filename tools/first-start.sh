#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Offers the example configuration when ~/.Quorvel is missing. Quorvel itself never writes that
# file, so this is the one place that may, and only when the user says yes on a terminal.
# Without a terminal to ask, the home directory is left alone and the command is printed.
#   first-start.sh EXAMPLE_FILE
set -euo pipefail
example=$(realpath -- "${1:?usage: $0 EXAMPLE_FILE}")
target=${HOME:?HOME is not set}/.Quorvel

# A dangling symbolic link counts as present: copying through it would write somewhere else.
if [ -e "$target" ] || [ -L "$target" ]; then
  exit 0
fi

if [ ! -t 0 ]; then
  echo "No ~/.Quorvel found. To start with the example configuration:"
  printf '  cp %q ~/.Quorvel\n' "$example"
  exit 0
fi

read -r -p "No ~/.Quorvel found. Copy the example configuration there? [y/N] " answer || answer=
case $answer in
  [yY] | [yY][eE][sS])
    cp --no-clobber -- "$example" "$target"
    echo "Copied the example configuration to ~/.Quorvel; edit it to taste."
    ;;
  *)
    echo "Left ~/.Quorvel alone; Quorvel starts without drives and menus."
    printf 'To use the example later:  cp %q ~/.Quorvel\n' "$example"
    ;;
esac
