#!/usr/bin/env bash
# Many short-lived drivers at once, each opening and closing a store of its own: every one of them
# must end with status 0 (a driver that tears the storage library down under a thread still
# closing its store dies of an abort at exit).
# Usage: many_drivers_exit.sh <tolvane-invoke> [rounds] [at-once]
set -u
bin=$1
rounds=${2:-25}
at_once=${3:-6}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
for ((r = 0; r < rounds; r++)); do
  pids=()
  for ((k = 0; k < at_once; k++)); do
    dir="$work/$r-$k"
    mkdir -p "$dir"
    (cd "$dir" && printf '%s\n' '{"cmd":"get_rooms"}' | "$bin" >out 2>err; echo $? >rc) &
    pids+=($!)
  done
  wait "${pids[@]}"
  for ((k = 0; k < at_once; k++)); do
    dir="$work/$r-$k"
    rc=$(cat "$dir/rc")
    if [[ $rc != 0 ]] || ! grep -q '^{"ok":\[\]}$' "$dir/out"; then
      echo "driver $r-$k ended with status $rc: $(cat "$dir/out" "$dir/err" | head -c 400)"
      failed=$((failed + 1))
    fi
  done
  rm -rf "$work/$r-"*
done
total=$((rounds * at_once))
echo "$((total - failed)) passed, $failed failed"
[[ $failed == 0 ]]
