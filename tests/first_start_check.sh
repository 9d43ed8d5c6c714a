#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the first-start offer against temporary home directories: on a terminal (a pty from
# script(1)) with each kind of answer, without a terminal, and with a ~/.Quorvel already there.
# Only a "yes" on a terminal may write, and then exactly the example's bytes.
#   first_start_check.sh FIRST_START_SCRIPT EXAMPLE_FILE WORK_DIR
set -euo pipefail
tool=$1 example=$2 work=$3
prompt="No ~/.Quorvel found. Copy the example configuration there? [y/N]"
hint="cp $(realpath -- "$example") ~/.Quorvel"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

fresh_home() {
  home=$work/$1
  rm -rf "$home"
  mkdir -p "$home"
}

# Feeds ANSWER (a whole line, or nothing at all) to the tool on a pseudo-terminal.
on_terminal() {
  local input=$1 command
  command=$(printf 'HOME=%q %q %q' "$home" "$tool" "$example")
  printf '%s' "$input" | timeout 20 script -qec "$command" /dev/null
}

without_terminal() {
  HOME=$home "$tool" "$example" < /dev/null 2>&1
}

home_is_empty() { [ -z "$(find "$home" -mindepth 1)" ]; }

check_answer() {  # name, input, copies (yes/no)
  local name=$1 input=$2 copies=$3 output
  fresh_home "answer-$name"
  output=$(on_terminal "$input") || fail "$name: exit status $?"
  [[ $output == *"$prompt"* ]] || fail "$name: no prompt in: $output"
  if [ "$copies" = yes ]; then
    cmp -s "$example" "$home/.Quorvel" || fail "$name: ~/.Quorvel is not a copy of the example"
    expect_only_config "$name"
  else
    home_is_empty || fail "$name: home directory was written: $(ls -A "$home")"
    [[ $output == *"$hint"* ]] || fail "$name: no cp hint in: $output"
  fi
}

expect_only_config() {
  [ "$(cd "$home" && find . -mindepth 1)" = "./.Quorvel" ] \
    || fail "$1: more than ~/.Quorvel written: $(ls -A "$home")"
}

check_answer yes-y $'y\n' yes
check_answer yes-Y $'Y\n' yes
check_answer yes-word $'yes\n' yes
check_answer no-n $'n\n' no
check_answer no-enter $'\n' no
check_answer no-other $'sure\n' no
check_answer no-eof '' no

# No terminal: nothing asked, nothing written, the command to run printed.
fresh_home no-terminal
output=$(without_terminal) || fail "no terminal: exit status $?"
home_is_empty || fail "no terminal: home directory was written: $(ls -A "$home")"
[[ $output == *"$hint"* ]] || fail "no terminal: no cp hint in: $output"
[[ $output != *"[y/N]"* ]] || fail "no terminal: asked anyway: $output"

# A configuration of the user's own is never touched, nor a link that points nowhere yet.
fresh_home existing
printf 'drive=/=Mine\n' > "$home/.Quorvel"
output=$(on_terminal $'y\n') || fail "existing: exit status $?"
[ "$(cat "$home/.Quorvel")" = "drive=/=Mine" ] || fail "existing: ~/.Quorvel was changed"
[[ $output != *"[y/N]"* ]] || fail "existing: asked anyway: $output"

fresh_home dangling-link
ln -s "$home/elsewhere" "$home/.Quorvel"
on_terminal $'y\n' > /dev/null || fail "dangling link: exit status $?"
[ ! -e "$home/elsewhere" ] || fail "dangling link: wrote through the link"
[ -L "$home/.Quorvel" ] || fail "dangling link: the link was replaced"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "first-start checks passed"
