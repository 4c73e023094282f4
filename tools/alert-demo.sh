#!/usr/bin/env bash
# The demo on a bare X server with everything the alerts need: a private session bus, a stand-in
# notification service (tools/notify-preview), a system tray (trayer), the client with its Device
# Overview open, and the simulator ringing "Garage" while "Front Door" is selected. Runs until ended.
# Also as tools/run.sh --alerts. For a screenshot (docs/screenshots/alerts.png), run it on an X
# server of its own (Xvfb) and capture that display after about 12 s.
# With ALERT_DEMO_TRAY_MENU=1 it also opens the tray icon's menu (trayer in the upper right corner).
# A dark desktop (docs/screenshots/dark-palette.png; needs qt6-gtk-platformtheme, gnome-themes-extra):
#   QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark ALERT_DEMO_SELECT_RINGING=1 ../shared/tools/shot OUT.png 12 tools/alert-demo.sh
# Needs the build (tools/build.sh build), dbus and, for the tray and the key press, trayer and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${DISPLAY:?run it on an X server}"

. "$root/tools/demo-common.sh"

cmake -S "$root/tools/notify-preview" -B "$root/build/notify-preview" >/dev/null
cmake --build "$root/build/notify-preview" >/dev/null

# The session bus of this demo alone.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
pids+=("${bus##*$'\n'}")

if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 48 --SetDockType false --transparent false \
    --tint 0x2e3440 --expand true >/dev/null 2>&1 &
  pids+=($!)
fi
"$root/build/notify-preview/notify-preview" &
pids+=($!)
sleep 0.5

"$root/build/sim/doorlinx-sim" --write-demo-ini "$work" >/dev/null
# Where the main window opens; the overview opens beside it on its own.
printf '\n[MainWindow]\nxpos=20\nypos=60\n' >>"$work/Doorlinx.ini"
cd "$work"
"$root/build/doorlinx" &
client=$!
pids+=("$client")
sleep 1.5
printf 'wait 3\nring 2 Mr Smith\n' >"$work/ring.txt"
"$root/build/sim/doorlinx-sim" --ini Doorlinx.ini --script "$work/ring.txt" --no-console >/dev/null &
pids+=($!)
sleep 1
if command -v xdotool >/dev/null; then
  # Bounded: a search with --sync would wait for ever if the X server went away.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    window=$(xdotool search --onlyvisible --name '^Doorlinx' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  # ALERT_DEMO_SELECT_RINGING=1: the main window shows the ringing "Garage" (the entry below "Front Door").
  if [ -n "$window" ] && [ "${ALERT_DEMO_SELECT_RINGING:-}" = 1 ]; then
    xdotool windowfocus "$window" key Down sleep 0.3 || true
  fi
  [ -n "$window" ] && xdotool windowfocus "$window" key ctrl+d || true
  if [ "${ALERT_DEMO_TRAY_MENU:-}" = 1 ]; then
    sleep 3
    read -r width _ < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ { sub("x", " ", $2); print $2 }') || width=1600
    xdotool mousemove "$((${width:-1600} - 14))" 22 click 3 || true
  fi
fi
# The demo lasts as long as the client.
wait "$client"
