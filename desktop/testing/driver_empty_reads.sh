#!/usr/bin/env bash
# The reads of a store nothing was saved to, through the driver: the lists answer [], and the
# reads of one record end without a reply (there is none to take), whatever the order.
# Usage: driver_empty_reads.sh <tolvane-invoke>
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

got=$(printf '%s\n' '{"cmd":"get_counts"}' '{"cmd":"get_user"}' '{"cmd":"get_devices"}' '{"cmd":"get_rooms"}' \
  '{"cmd":"get_counts"}' | "$bin" 2>&1)
expected='{"error":"command get_counts ended without a reply"}
{"error":"command get_user ended without a reply"}
{"ok":[]}
{"ok":[]}
{"error":"command get_counts ended without a reply"}'
if [[ $got != "$expected" ]]; then
  printf "the reads of an empty store:\n  expected: %s\n  got:      %s\n" "$expected" "$got"
  exit 1
fi
echo "driver_empty_reads: passed"
