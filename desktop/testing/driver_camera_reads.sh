#!/usr/bin/env bash
# get_cameras and get_camera_by_id through the driver: an empty store, then cameras stored by
# camera-seed, read whole and one by id, and the refusals of a missing camera and of a bad id.
# Usage: driver_camera_reads.sh <tolvane-invoke> <camera-seed>
set -u
bin=$(realpath "$1")
seed=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
passed=0
failed=0

# Sends the request lines to a new driver on ./tolvanedb.db; its answers must be the expected lines.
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

check "an empty store has no cameras" \
  '{"cmd":"get_cameras"}
{"cmd":"get_camera_by_id","args":{"id":"cam_a"}}' \
  '{"ok":[]}
{"error":"command get_camera_by_id failed: DBOperationError"}'

cam() {
  printf '{"id":"%s","name":"%s","protocol":"rtsp","login_password":null,"ip_address":"192.0.2.10","port":554,' "$1" "$2"
  printf '"url":"/stream1","is_ptz":%s,"channel":1,"organization_id":"org_one","branch_id":"branch_one",' "$3"
  printf '"room_id":"room_north","device_id":"dev_one","created_at":"2025-03-01T08:00:00Z","updated_at":null,'
  printf '"rec_settings":{"input_width":640,"input_height":640,"nms_threshold":0.5,"score_threshold":0.25,'
  printf '"confidence_threshold":0.75,"classes":[{"class_type":"Fire","threshold":0.5}]}}'
}
cam_a=$(cam cam_a "Gate 1" false)
cam_b=$(cam cam_b "Gate 2" true)
if ! printf '[%s,%s]' "$cam_a" "$cam_b" | "$seed"; then
  echo "camera-seed failed"
  failed=$((failed + 1))
fi

check "the stored cameras are read whole and one by id" \
  '{"cmd":"get_cameras"}
{"cmd":"get_camera_by_id","args":{"id":"cam_b"}}
{"cmd":"get_camera_by_id","args":{"id":"cam_a"}}' \
  "{\"ok\":[$cam_a,$cam_b]}
{\"ok\":$cam_b}
{\"ok\":$cam_a}"

check "a camera not stored, or an id that is not one, is refused" \
  '{"cmd":"get_camera_by_id","args":{"id":"cam_c"}}
{"cmd":"get_camera_by_id","args":{"id":"CAM_A"}}
{"cmd":"get_camera_by_id","args":{"id":7}}
{"cmd":"get_camera_by_id"}
{"cmd":"get_cameras","args":{"id":"cam_a"}}' \
  "{\"error\":\"command get_camera_by_id failed: DBOperationError\"}
{\"error\":\"command get_camera_by_id failed: DBOperationError\"}
{\"error\":\"invalid args \`id\` for command \`get_camera_by_id\`: invalid type: integer \`7\`, expected a string\"}
{\"error\":\"invalid args \`id\` for command \`get_camera_by_id\`: command get_camera_by_id missing required key id\"}
{\"ok\":[$cam_a,$cam_b]}"

# A list that is not of cameras stores nothing: the earlier two stay.
if printf '[{"id":"cam_c"}]' | "$seed" 2>/dev/null; then
  echo "camera-seed took a camera without its fields"
  failed=$((failed + 1))
fi
check "a refused seed leaves the table as it was" '{"cmd":"get_cameras"}' "{\"ok\":[$cam_a,$cam_b]}"

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
