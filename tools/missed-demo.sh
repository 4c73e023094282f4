#!/usr/bin/env bash
# Missed rings as an operator away from the desk finds them: a private session bus with a real
# notification daemon (dunst), the client, and the simulator ringing "Garage" three times with
# nobody answering while "Front Door" is selected. The tray (trayer, bottom right) starts after the
# client, as a tray may at login. Runs until ended. DEMO_LANG=de shows the German texts.
# Also as tools/run.sh --missed. For a screenshot (docs/screenshots/missed-rings.png), run it on an X
# server of its own (Xvfb) and capture that display after about 18 s.
# DEMO_TRAY=menu opens the tray icon's menu once the rings are over, DEMO_TRAY=tip shows its tool tip
# (both need xdotool).
# Needs the build (tools/build.sh build), dbus, dunst (or NOTIFY_PREVIEW, the binary built from
# tools/notify-preview), and for the tray trayer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
: "${DISPLAY:?run it on an X server}"

. "$root/tools/demo-common.sh"

if [ "${DEMO_LANG:-}" = de ]; then
  export LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL=
fi

# The session bus of this demo alone, without service files: only what is started here answers.
cat >"$work/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
bus=$(dbus-daemon --config-file="$work/session.conf" --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
pids+=("${bus##*$'\n'}")

# dunst, or the stand-in service of tools/notify-preview (NOTIFY_PREVIEW=its binary) where there is none.
if [ -n "${NOTIFY_PREVIEW:-}" ]; then
  "$NOTIFY_PREVIEW" >/dev/null 2>&1 &
else
  dunst >/dev/null 2>&1 &
fi
pids+=($!)
sleep 0.5

"$root/build/sim/doorlinx-sim" --write-demo-ini "$work" >/dev/null
printf '\n[MainWindow]\nxpos=20\nypos=60\n' >>"$work/Doorlinx.ini"
cd "$work"
mkdir -m 700 "$work/run"
XDG_RUNTIME_DIR="$work/run" "$root/build/doorlinx" &
client=$!
pids+=("$client")
sleep 2
if command -v trayer >/dev/null; then
  trayer --edge bottom --align right --widthtype request --height 48 --SetDockType false --transparent false \
    --tint 0x2e3440 --expand true >/dev/null 2>&1 &
  pids+=($!)
fi
: >"$work/ring.txt"
for _ in 1 2 3; do
  printf 'wait 1\nring 2 Mr Smith\nwait 2\nhangup 2\n' >>"$work/ring.txt"
done
"$root/build/sim/doorlinx-sim" --ini Doorlinx.ini --script "$work/ring.txt" --no-console >/dev/null &
pids+=($!)
if [ -n "${DEMO_TRAY:-}" ] && command -v xdotool >/dev/null; then
  sleep 11
  read -r width height < <(xdpyinfo 2>/dev/null | awk '/dimensions:/ { sub("x", " ", $2); print $2 }') ||
    { width=1600; height=1200; }
  xdotool mousemove "$((width - 12))" "$((height - 12))" || true
  [ "$DEMO_TRAY" = menu ] && { sleep 0.5; xdotool click 3 || true; }
fi
# The demo lasts as long as the client.
wait "$client"
