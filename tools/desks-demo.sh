#!/usr/bin/env bash
# The second half of `tools/run.sh --desks`: in the gateway's folder (Doorlinx.ini with the demo's
# intercoms, [Broker] and [Desks] serve=true) and with the broker running as BROKER_PID, starts the
# headless gateway, the simulator and two desk windows. Everything stops when both desks are closed.
# Usage: desks-demo.sh ROOT GATEWAY_DIR BROKER_PORT BROKER_PID
set -euo pipefail
root=$1 gateway_dir=$2 port=$3 broker=$4
sim="$root/build/sim/doorlinx-sim"
cd "$gateway_dir"

pids=()
stop() {
  for pid in "${pids[@]}" "$broker"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT

"$root/build/doorlinx" --headless --quiet 2>gateway.log &
pids+=($!)
sleep 1
# DOORLINX_SIM_SCRIPT: simulator commands to run first (a file), as the screenshots use.
script=()
if [ -n "${DOORLINX_SIM_SCRIPT:-}" ]; then script=(--script "$DOORLINX_SIM_SCRIPT"); fi
if [ -t 0 ]; then
  echo "Simulator commands can be typed here while the desks run (\"help\" lists them)."
  "$sim" --ini Doorlinx.ini "${script[@]}" <&0 &
else
  "$sim" --ini Doorlinx.ini "${script[@]}" --no-console </dev/null &
fi
pids+=($!)

desk_pids=()
for desk in "Reception:reception" "Guard Room:guard"; do
  name=${desk%%:*} folder=$root/build/desks/${desk##*:}
  mkdir -p "$folder"
  if [ ! -f "$folder/Doorlinx.ini" ]; then
    printf '[Site]\nsource=broker\ndeskName=%s\n[Broker]\nhost=127.0.0.1\nport=%s\n' "$name" "$port" \
      >"$folder/Doorlinx.ini"
  fi
  (cd "$folder" && exec "$root/build/doorlinx") &
  desk_pids+=($!)
  pids+=($!)
done
echo "Gateway: $gateway_dir (log in gateway.log); desks: $root/build/desks/reception, $root/build/desks/guard"
for pid in "${desk_pids[@]}"; do wait "$pid" || true; done
