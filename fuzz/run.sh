#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the fuzz targets of a fuzz build side by side for a bounded time each, starting from the
# committed seed corpora, and fails when either finds a crash, a hang or a sanitizer report.
#   fuzz/run.sh BUILD_DIR [SECONDS]    (SECONDS per target, default 30)
# Inputs found on the way are kept in BUILD_DIR/fuzz-corpus/, so a later run goes on from there;
# a failing input is saved in BUILD_DIR/fuzz-artifacts/ and its log is printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(cd "${1:?usage: $0 BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-30}
# libFuzzer takes 0 to mean no limit at all.
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "$0: SECONDS must be a positive number" >&2; exit 2; }

run_target() {
  local name=$1 seeds=$2; shift 2
  mkdir -p "$dir/fuzz-corpus/$seeds" "$dir/fuzz-artifacts"
  # The working corpus comes first: libFuzzer adds new inputs there, never to the seeds.
  "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$dir/fuzz-artifacts/$name-" "$@" \
    "$dir/fuzz-corpus/$seeds" "$here/corpus/$seeds" > "$dir/$name.log" 2>&1
}

report() {
  local name=$1 status=$2 runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/$name.log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/$name.log")
  if [ "$status" -eq 0 ]; then
    echo "$name: passed, ${runs:-?} inputs in ${seconds} s (${rate:-?}/s)"
  else
    echo "$name: FAILED (exit $status), log $dir/$name.log:"
    tail -n 60 "$dir/$name.log"
  fi
}

run_target fuzz_config config -dict="$here/config.dict" &
config_pid=$!
run_target fuzz_command command &
command_pid=$!
# Archives up to 64 KiB: room for several entries and a compressed stream around them.
run_target fuzz_archive archive -max_len=65536 &
archive_pid=$!
config_status=0
command_status=0
archive_status=0
wait "$config_pid" || config_status=$?
wait "$command_pid" || command_status=$?
wait "$archive_pid" || archive_status=$?
report fuzz_config "$config_status"
report fuzz_command "$command_status"
report fuzz_archive "$archive_status"
[ "$config_status" -eq 0 ] && [ "$command_status" -eq 0 ] && [ "$archive_status" -eq 0 ]
