#!/usr/bin/env bash
# The driver hands each call's argument to the command as its text, as the window does: the
# command reads it (a record straight from the text), an argument that is not JSON is refused
# with the window's own text, and a request line that is not a request with the driver's.
# Usage: driver_argument_text.sh <tolvane-invoke>
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

check() {
  local name=$1 requests=$2 expected=$3 got
  got=$(printf '%s\n' "$requests" | "$bin" 2>&1)
  if [[ $got == "$expected" ]]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf "%s:\n  expected: %s\n  got:      %s\n" "$name" "${expected:0:600}" "${got:0:600}"
  fi
}

check "an argument that is not JSON is the command's to refuse" \
  '{"cmd":"get_rooms","args":{"a":tru}}
{"cmd":"save_counts","args":{"data":[1,]}}
{"cmd":"open_hide_left_sidebar","args":{"currentState":tru}}' \
  '{"error":"command get_rooms received arguments that are not JSON"}
{"error":"command save_counts received arguments that are not JSON"}
{"error":"command open_hide_left_sidebar received arguments that are not JSON"}'

check "a line that is not a request is the driver's to refuse" \
  '[1]
{"args":{}}
{"cmd":"get_rooms"} tail' \
  '{"error":"invalid request: not a JSON object"}
{"error":"invalid request: no \"cmd\" text"}
{"error":"invalid request: bytes after the JSON value"}'

room='{"id":"room_a","name":"North \"hall\" }{","room_type":"hall","organization_id":"org_one","branch_id":"branch_one","cameras":[],"created_at":"2025-03-01T08:00:00Z","updated_at":null}'
check "rooms saved from the argument's text are read back, the key order and spacing of the line aside" \
  "{ \"args\" : {\"data\":[$room]} , \"cmd\" : \"save_rooms\" }
{\"cmd\":\"get_rooms\",\"args\":{}}
{\"cmd\":\"open_hide_left_sidebar\",\"args\":{\"currentState\":true}}
{\"cmd\":\"open_hide_left_sidebar\"}" \
  "{\"ok\":null}
{\"ok\":[$room]}
{\"ok\":true}
{\"ok\":true}"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
