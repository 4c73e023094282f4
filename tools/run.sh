#!/usr/bin/env bash
# Installs what is missing, builds, and starts a demo: the client in build/demo with three
# simulated intercoms. The simulator stops when the client ends.
# With --broker [PORT] it also starts a mosquitto broker on 127.0.0.1:PORT (default 1883) and
# switches the client's home-automation bridge on; watch it beside the demo with
#   mosquitto_sub -p PORT -v -t 'doorlinx/#' -t 'homeassistant/#'
# With --desks [PORT] it starts a broker there, a headless gateway that owns the simulated
# intercoms (build/desks/gateway) and two desk windows, "Reception" and "Guard Room"
# (build/desks/reception, build/desks/guard): ring at the simulator, answer at one desk, and the
# other shows "Answered at Reception".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broker_port=
desks=
if [ "${1:-}" = --broker ]; then
  broker_port=${2:-1883}
elif [ "${1:-}" = --desks ]; then
  broker_port=${2:-1883}
  desks=1
fi
"$root/tools/deps.sh" build
if [ -n "$broker_port" ]; then "$root/tools/deps.sh" test; fi
"$root/tools/build.sh" build

demo="$root/build/demo"
if [ -n "$desks" ]; then demo="$root/build/desks/gateway"; fi
sim="$root/build/sim/doorlinx-sim"
"$sim" --write-demo-ini "$demo"
cd "$demo"

broker=
if [ -n "$broker_port" ]; then
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >mosquitto.conf
  if [ "$(id -u)" -eq 0 ]; then echo "user root" >>mosquitto.conf; fi
  mosquitto -c mosquitto.conf 2>mosquitto.log &
  broker=$!
  trap 'kill "$broker" 2>/dev/null || true' EXIT
  # The broker's group and the bridge's, once; edit them in Settings > Home Automation... like
  # any other setting.
  if ! grep -q '^\[Broker\]' Doorlinx.ini; then
    printf '\n[Broker]\nhost=127.0.0.1\nport=%s\n' "$broker_port" >>Doorlinx.ini
    if [ -n "$desks" ]; then
      printf '[Desks]\nserve=true\n[Site]\ndeskName=Lobby\n' >>Doorlinx.ini
    else
      printf '[HomeAutomation]\nenabled=true\n' >>Doorlinx.ini
    fi
  fi
  sleep 0.5
fi

if [ -n "$desks" ]; then
  exec "$root/tools/desks-demo.sh" "$root" "$demo" "$broker_port" "$broker"
fi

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
  if [ -n "$broker" ]; then kill "$broker" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
trap stop EXIT

status=0
wait "$client" || status=$?
client=
exit "$status"
