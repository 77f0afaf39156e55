#!/usr/bin/env bash
# A request line over the 64 MiB limit, and one nested past the 128-level bound, are answered
# with their refusals, in their turn, and the driver goes on with the next line.
# Usage: driver_request_limit.sh <tolvane-invoke>
set -eu
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
{
  printf '{"cmd":"'
  head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' 'n'
  printf '"}\n'
  printf '{"cmd":"nope","args":'
  head -c 1000000 /dev/zero | tr '\0' '['
  head -c 1000000 /dev/zero | tr '\0' ']'
  printf '}\n'
  printf '%s\n' '{"cmd":"nope"}'
} | "$bin" >out
expected='{"error":"request refused: larger than the 64 MiB limit"}
{"error":"invalid request: nested deeper than 128 levels"}
{"error":"Command nope not found"}'
if [[ $(cat out) != "$expected" ]]; then
  echo "unexpected answers: $(head -c 400 out)"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
