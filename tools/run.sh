#!/usr/bin/env bash
# Installs what is missing, builds, and starts a demo: the client in build/demo with three
# simulated intercoms. The simulator stops when the client ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" build
"$root/tools/build.sh" build

demo="$root/build/demo"
sim="$root/build/sim/doorlinx-sim"
"$sim" --write-demo-ini "$demo"
cd "$demo"

# The client first, so that it is listening when the devices introduce themselves.
"$root/build/doorlinx" &
client=$!
sleep 1

if [ -t 0 ]; then
  echo "Simulator commands can be typed here while the client runs (\"help\" lists them)."
  "$sim" --ini Doorlinx.ini <&0 &
else
  "$sim" --ini Doorlinx.ini --no-console </dev/null &
fi
simulator=$!
# Also when this script is stopped: neither process outlives it.
stop() {
  if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; fi
  kill "$simulator" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT

status=0
wait "$client" || status=$?
client=
exit "$status"
