#!/usr/bin/env bash
# tools/run.sh --desks [PORT]: installs what is missing, builds, and starts a mosquitto broker on
# 127.0.0.1:PORT (default 1883), a headless gateway that owns three simulated intercoms
# (build/desks/gateway, [Desks] serve=true) and two desk windows, "Reception" (build/desks/reception)
# and "Guard Room" (build/desks/guard). Type "ring 1" at the simulator's prompt and press Accept at
# one desk: the other withdraws the ring and says "Answered at Reception". Everything stops when
# both desks are closed. DOORLINX_SIM_SCRIPT: a file of simulator commands to run first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-1883}
"$root/tools/deps.sh" build
"$root/tools/deps.sh" test
"$root/tools/build.sh" build
. "$root/tools/demo-common.sh"

sim="$root/build/sim/doorlinx-sim"
gateway="$root/build/desks/gateway"
"$sim" --write-demo-ini "$gateway"
cd "$gateway"
if ! grep -q '^\[Broker\]' Doorlinx.ini; then
  printf '\n[Broker]\nhost=127.0.0.1\nport=%s\n[Desks]\nserve=true\n[Site]\ndeskName=Lobby\n' "$port" >>Doorlinx.ini
fi

printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" >"$work/mosquitto.conf"
if [ "$(id -u)" -eq 0 ]; then echo "user root" >>"$work/mosquitto.conf"; fi
mosquitto -c "$work/mosquitto.conf" 2>"$work/mosquitto.log" &
pids+=($!)
sleep 0.5

"$root/build/doorlinx" --headless --quiet 2>gateway.log &
pids+=($!)
sleep 1
script=()
if [ -n "${DOORLINX_SIM_SCRIPT:-}" ]; then script=(--script "$DOORLINX_SIM_SCRIPT"); fi
if [ -t 0 ]; then
  echo "Simulator commands can be typed here while the desks run (\"help\" lists them)."
  "$sim" --ini Doorlinx.ini "${script[@]}" <&0 &
else
  "$sim" --ini Doorlinx.ini "${script[@]}" --no-console </dev/null &
fi
pids+=($!)

desks=()
for desk in "Reception:reception" "Guard Room:guard"; do
  name=${desk%%:*} folder=$root/build/desks/${desk##*:}
  mkdir -p "$folder"
  if [ ! -f "$folder/Doorlinx.ini" ]; then
    printf '[Site]\nsource=broker\ndeskName=%s\n[Broker]\nhost=127.0.0.1\nport=%s\n' "$name" "$port" \
      >"$folder/Doorlinx.ini"
  fi
  (cd "$folder" && exec "$root/build/doorlinx") &
  desks+=($!)
  pids+=($!)
done
echo "Gateway: $gateway (its messages in gateway.log); desks: $root/build/desks/reception, $root/build/desks/guard"
for pid in "${desks[@]}"; do wait "$pid" || true; done
