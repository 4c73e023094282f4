#!/usr/bin/env bash
# The one demo entry. Without a mode: installs what is missing, builds, and starts the client in
# build/demo with three simulated intercoms; the simulator takes commands on the terminal and stops
# when the client ends. The other modes run on an X server (they need DISPLAY) until ended:
#   tools/run.sh                     the client and three simulated intercoms
#   tools/run.sh --broker [PORT]     the same with a mosquitto broker on 127.0.0.1:PORT (default 1883)
#                                    and the home-automation bridge switched on; watch it with
#                                    mosquitto_sub -p PORT -v -t 'doorlinx/#' -t 'homeassistant/#'
#   tools/run.sh --alerts            notifications, tray and Device Overview while "Garage" rings
#   tools/run.sh --missed            three unanswered rings, as an operator away from the desk finds them
#   tools/run.sh --site [overview [FILTER] | calls]
#                                    a site of 53 devices: the Device Overview, or the History's Calls
#   tools/run.sh --desks [PORT]      several desks: a broker on 127.0.0.1:PORT (default 1883), a
#                                    headless gateway over three simulated intercoms and two desk
#                                    windows, "Reception" and "Guard Room" (desks-demo.sh)
# Each mode's own settings are described at the top of its script (alert-demo.sh, missed-demo.sh,
# site-demo.sh); every mode stops what it started when it ends (tools/demo-common.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-}
case "$mode" in
  --alerts) shift; exec "$root/tools/alert-demo.sh" "$@" ;;
  --missed) shift; exec "$root/tools/missed-demo.sh" "$@" ;;
  --site) shift; exec "$root/tools/site-demo.sh" "$@" ;;
  --desks) shift; exec "$root/tools/desks-demo.sh" "$@" ;;
  "" | --broker) ;;
  *) echo "usage: $0 [--broker [PORT] | --alerts | --missed | --site [overview [FILTER] | calls] | --desks [PORT]]" >&2; exit 2 ;;
esac
broker_port=
if [ "$mode" = --broker ]; then
  broker_port=${2:-1883}
fi
"$root/tools/deps.sh" build
if [ -n "$broker_port" ]; then "$root/tools/deps.sh" test; fi
"$root/tools/build.sh" build

. "$root/tools/demo-common.sh"
demo="$root/build/demo"
sim="$root/build/sim/doorlinx-sim"
"$sim" --write-demo-ini "$demo"
cd "$demo"

if [ -n "$broker_port" ]; then
  printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >mosquitto.conf
  if [ "$(id -u)" -eq 0 ]; then echo "user root" >>mosquitto.conf; fi
  mosquitto -c mosquitto.conf 2>mosquitto.log &
  pids+=($!)
  # The broker's group and the bridge's, once; edit them in Settings > Home Automation... like
  # any other setting.
  if ! grep -q '^\[Broker\]' Doorlinx.ini; then
    printf '\n[Broker]\nhost=127.0.0.1\nport=%s\n[HomeAutomation]\nenabled=true\n' "$broker_port" >>Doorlinx.ini
  fi
  sleep 0.5
fi

# The client first, so that it is listening when the devices introduce themselves.
"$root/build/doorlinx" &
client=$!
pids+=("$client")
sleep 1

if [ -t 0 ]; then
  echo "Simulator commands can be typed here while the client runs (\"help\" lists them)."
  "$sim" --ini Doorlinx.ini <&0 &
else
  "$sim" --ini Doorlinx.ini --no-console </dev/null &
fi
pids+=($!)

status=0
wait "$client" || status=$?
exit "$status"
