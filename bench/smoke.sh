#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every quorvel-bench subcommand once on a few files and checks that each prints one line
# of valid JSON whose counters match what happened on disk.
#   smoke.sh QUORVEL-BENCH SCRATCH-DIR
set -uo pipefail

bench=$1
scratch=$2
command -v python3 > /dev/null || { echo "python3 is needed to read the JSON; skipped"; exit 77; }

failures=0
rm -rf "$scratch"
mkdir -p "$scratch/src/sub" "$scratch/moved" "$scratch/listed"
cd "$scratch"

# check JSON-LINE PYTHON-CONDITION: the condition sees the report's keys as names.
check() {
    if python3 -c '
import json, sys
lines = sys.argv[1].splitlines()
assert len(lines) == 1, "expected one line, got %d" % len(lines)
report = json.loads(lines[0])
sys.exit(0 if eval(sys.argv[2], {}, report) else 1)
' "$1" "$2"; then
        echo "ok:   $2"
    else
        echo "FAIL: $2"
        echo "      report: $1"
        failures=$((failures + 1))
    fi
}

# run ARGS...: runs the bench into $out; a failing status (a job that went wrong, or a sanitizer
# report at exit) is a failure of its own.
run() {
    out=$("$bench" "$@")
    local status=$?
    if [ "$status" -ne 0 ]; then
        echo "FAIL: quorvel-bench $* exited with status $status"
        failures=$((failures + 1))
    fi
}

expect() {
    if eval "$1"; then echo "ok:   $1"; else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

head -c 70000 /dev/urandom > src/big.bin
printf 'hello\n' > src/sub/a.txt
ln -s sub/a.txt src/link
for i in $(seq 1 40); do : > "listed/f$i"; done
bytes=$((70000 + 6 + 9))

run copy src copied
check "$out" "job == 'copy' and ok and files == 3 and dirs == 2 and questions == 0"
# Every entry counts its bytes and one, a link its target's length and one.
check "$out" "done_units == $bytes + 3 and total_units == $bytes + 3"
expect "cmp -s src/big.bin copied/src/big.bin && cmp -s src/sub/a.txt copied/src/sub/a.txt"
expect "[ \"\$(readlink copied/src/link)\" = sub/a.txt ]"

run move copied/src moved
check "$out" "job == 'move' and ok and total_units == 1 and done_units == 1 and questions == 0"
expect "[ ! -e copied/src ] && cmp -s src/big.bin moved/src/big.bin"

subsize=$(stat -c %s moved/src/sub)
run du moved/src
check "$out" "job == 'du' and ok and folders == 1 and files == 3"
check "$out" "bytes == 70000 + 6 + 6 + $subsize"

run checksum src/big.bin
md5=$(md5sum < src/big.bin | cut -d' ' -f1)
sha1=$(sha1sum < src/big.bin | cut -d' ' -f1)
check "$out" "job == 'checksum' and ok and md5 == '$md5' and sha1 == '$sha1'"

run search src --names '*.TXT'
check "$out" "job == 'search' and ok and found == 1 and folders == 2 and files == 3 and errors == 0"

run search src --text hello --text-case --list found.txt
check "$out" "job == 'search' and ok and found == 1 and delivered == 1"
expect "[ \"\$(cat found.txt)\" = \"$scratch/src/sub/a.txt\" ]"

run delete moved/src
check "$out" "job == 'delete' and ok and files == 3 and dirs == 2 and questions == 1"
check "$out" "answers[0]['text'].startswith('Delete file:\n') and answers[0]['pressed'] == 'YesAll'"
expect "[ ! -e moved/src ]"

run list listed
check "$out" "job == 'list' and ok and rows == 41 and 0 <= loaded_s and stall_ms > 0"
check "$out" "maxrss_kib > 0"

run list listed --create-one
check "$out" "job == 'list-create-one' and ok and created and 0 <= created_visible_s and 0 <= appended_visible_s"
expect "[ \$(ls listed | wc -l) -eq 40 ]"

{ head -c 100000 /dev/zero | tr '\0' 'x'; printf '\nfind me\n'; } > viewed.txt
run view viewed.txt
check "$out" "job == 'view' and ok and open_ms > 0 and worst_step_ms >= end_ms"
run viewsearch viewed.txt "find me"
check "$out" "job == 'viewsearch' and ok and offset == 100001"

mkdir -p packed unpacked
run archive-pack packed/src.tar.zst src
check "$out" "job == 'archive-pack' and ok and packed == 5"
run archive-list packed/src.tar.zst
check "$out" "job == 'archive-list' and ok and entries == 5"
run archive-extract packed/src.tar.zst unpacked
check "$out" "job == 'archive-extract' and ok and extracted == 3 and summary_lines == 0"
expect "cmp -s src/big.bin unpacked/src/big.bin && [ \"\$(readlink unpacked/src/link)\" = sub/a.txt ]"

"$bench" frobnicate > /dev/null 2>&1
expect "[ $? -eq 2 ]"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
