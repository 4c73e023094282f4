#!/usr/bin/env bash
# A site of 53 devices on a bare X server, for looking at the Device Overview and the History's
# Calls view as an operator at a real site sees them: 51 intercoms played by the simulator (two of
# the listed devices never answer), rings missed at some doors, calls answered from the overview by
# keyboard, a door opened, one ring refused, and the garage ringing at the end.
#   tools/site-demo.sh overview [FILTER]  the Device Overview, FILTER typed into its filter box
#   tools/site-demo.sh calls              logged in, the History window on its Calls view
# Also as tools/run.sh --site overview "door 1". For a screenshot (docs/screenshots/overview-filtered.png), run it on an X
# server of its own (Xvfb) and capture that display after about 40 s.
# Set LANG=de_DE.UTF-8 for the German texts. Needs the build, xdotool. Runs until ended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${DISPLAY:?run it on an X server}"
mode=${1:-overview}
filter=${2:-}
password=${SITE_DEMO_PASSWORD:-%kels946}

. "$root/tools/demo-common.sh"

# A port of its own, so a client running elsewhere on the machine does not get in the way.
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Every address ends in .2, so one scrambled passcode (the demo's "Front Door" entry) fits them all.
names=()
for i in $(seq 1 50); do names+=("Door $i"); done
names+=("Garage" "Gate East" "Gate West")
write_ini() { # FILE COUNT
  {
    printf '[Client]\nip=127.0.0.1\nport=%d\n\n[DeviceList]\n' "$port"
    for ((i = 1; i <= $2; i++)); do
      printf 'device\\%d\\authentication=wNlI\ndevice\\%d\\ip=127.61.%d.2\ndevice\\%d\\name=%s\ndevice\\%d\\port=8111\n' \
        "$i" "$i" "$i" "$i" "${names[i - 1]}" "$i"
    done
    printf 'device\\size=%d\n\n[HardwareID]\nA1=Simulated intercom\n' "$2"
  } >"$1"
}
write_ini "$work/Doorlinx.ini" 53
printf '\n[MainWindow]\nxpos=10\nypos=40\n[DeviceOverview]\nxpos=430\nypos=40\n[HistoryWindow]\n' >>"$work/Doorlinx.ini"
# The simulator plays all but the two gates.
write_ini "$work/sim.ini" 51

cd "$work"
"$root/build/doorlinx" &
pids+=($!)
window=
for _ in $(seq 1 20); do
  window=$(xdotool search --onlyvisible --name '^Doorlinx' 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "no main window" >&2; exit 1; }
xdotool windowfocus "$window" key ctrl+d
sleep 1
overview=
for _ in $(seq 1 20); do
  overview=$(xdotool search --onlyvisible --name 'Device Overview|bersicht' 2>/dev/null | head -n1) || true
  [ -n "$overview" ] && break
  sleep 0.5
done
# Without a window manager the first focus takes a moment to arrive.
xdotool windowfocus "$overview"
sleep 1

# From here the simulator's script and the keys below keep one clock (seconds after this line).
{
  echo 'wait 1'
  echo 'ring "Door 3" Anna'; echo 'wait 1'; echo 'hangup "Door 3"'
  echo 'ring "Door 3" Bob'; echo 'wait 1'; echo 'hangup "Door 3"'
  echo 'ring "Door 7" Parcel'; echo 'wait 1'; echo 'hangup "Door 7"'
  echo 'wait 1'; echo 'ring "Door 12" 0815'  # 5: accepted, door opened, hung up
  echo 'wait 8'; echo 'ring "Door 20" 4711'  # 13: accepted, hung up
  echo 'wait 8'; echo 'ring "Door 31" Visitor' # 21: refused
  echo 'wait 8'; echo 'ring "Garage" Mr Smith' # 29: left ringing
} >"$work/site.txt"
"$root/build/sim/doorlinx-sim" --ini sim.ini --script "$work/site.txt" --no-console >/dev/null &
pids+=($!)
# The ringing row is on top (Ctrl+Home); Enter accepts it, the call keys act on the selected row.
keys() { sleep "$1"; shift; xdotool windowfocus "$overview" key "$@"; }
keys 7 ctrl+Home Return
keys 2 ctrl+shift+o
keys 2 ctrl+shift+h
keys 4 ctrl+Home Return # 15
keys 3 ctrl+shift+h
keys 5 ctrl+Home ctrl+shift+r # 23
keys 8 ctrl+Home # 31

if [ "$mode" = overview ]; then
  if [ -n "$filter" ]; then
    xdotool windowfocus "$overview" key ctrl+f
    xdotool type --delay 40 "$filter"
  fi
else
  xdotool windowfocus "$window" key ctrl+l
  sleep 1
  xdotool type --delay 40 "$password"
  xdotool key Return
  sleep 1
  # The offer to change the installation's password after its first use: "Later".
  xdotool key Escape
  sleep 0.5
  # View > History by their underlined letters.
  case "${LANG:-}" in de*) menu=alt+a item=v ;; *) menu=alt+v item=h ;; esac
  xdotool windowfocus "$window" key "$menu"
  sleep 0.5
  xdotool key "$item"
  sleep 1.5
  history=$(xdotool search --onlyvisible --name '^History$|^Verlauf$' 2>/dev/null | head -n1) || true
  # The tab's underlined letter: "&Calls", "&Anrufe".
  case "${LANG:-}" in de*) tab=alt+a ;; *) tab=alt+c ;; esac
  xdotool windowfocus "$history" key "$tab"
fi
wait
