#!/usr/bin/env bash
# Two headless gateways with the bridge's defaults (client id, base topic, discovery prefix) on one
# private mosquitto, each with a door of its own played by the simulator, for SECONDS (default 60).
# Counts what a shared broker must never show: a change of doorlinx/status, a session the broker
# closed to let the other in, and an entity of one emptied while the other runs; then lists the
# discovery nodes retained at the end.
# Usage: tools/mqtt-two-clients.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
tmp=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    sleep 0.5
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
free_port() {
    python3 -c 'import socket, sys; s = socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' "$1"
}
broker=$(free_port SOCK_STREAM)
cat >"$tmp/mosquitto.conf" <<EOF
listener $broker 127.0.0.1
persistence false
allow_anonymous true
log_type all
user $(id -un)
EOF
mosquitto -c "$tmp/mosquitto.conf" >"$tmp/mosquitto.log" 2>&1 &
pids+=($!)
sleep 0.5
mosquitto_sub -h 127.0.0.1 -p "$broker" -V 5 --retain-as-published -F '%r %t %p' -t '#' >"$tmp/seen.log" &
sub=$!
pids+=("$sub")

start_site() { # name address
    local dir=$tmp/$1
    mkdir -p "$dir/run" && chmod 700 "$dir/run"
    cat >"$dir/Doorlinx.ini" <<EOF
[Client]
ip=127.0.0.1
port=$(free_port SOCK_DGRAM)

[DeviceList]
device\\1\\authentication=wNlI
device\\1\\ip=$2
device\\1\\name=$1 door
device\\1\\port=$(free_port SOCK_DGRAM)
device\\size=1

[HomeAutomation]
enabled=true
host=127.0.0.1
port=$broker
EOF
    # A ring every 15 s, answered and hung up.
    local script=$dir/script.txt n
    : >"$script"
    for ((n = 0; n * 15 < seconds + 10; n++)); do printf 'wait 5\nring 1 Visitor\nwait 3\nanswer 1\nwait 2\nhangup 1\nwait 5\n' >>"$script"; done
    # Each its own user session: one copy runs per user.
    (cd "$dir" && XDG_RUNTIME_DIR=$dir/run TMPDIR=$dir/run exec "$build/doorlinx" --headless) >"$dir/out.log" 2>&1 &
    pids+=($!)
    (cd "$dir" && exec "$build/sim/doorlinx-sim" --ini Doorlinx.ini --no-console --script script.txt) >/dev/null 2>&1 &
    pids+=($!)
}
start_site north 127.0.6.2
start_site south 127.0.6.3
sleep 5
# From here on, after both have connected and published.
mark=$(wc -l <"$tmp/seen.log")
marklog=$(wc -l <"$tmp/mosquitto.log")
sleep "$seconds"

tail -n +$((mark + 1)) "$tmp/seen.log" >"$tmp/window.log"
tail -n +$((marklog + 1)) "$tmp/mosquitto.log" >"$tmp/window-broker.log"
status_changes=$(grep -c '^[01] doorlinx/status ' "$tmp/window.log" || true)
taken_over=$(grep -c -i 'already connected\|closing old connection\|disconnected\|closed its connection' "$tmp/window-broker.log" || true)
emptied=$(grep -E '^[01] homeassistant/.*/config$' "$tmp/window.log" | grep -vc '_open_door/config$' || true)
events=$(grep -c '^0 doorlinx/[^/]*/event ' "$tmp/window.log" || true)
echo "window of $seconds s after start-up: $events events published"
echo "doorlinx/status messages: $status_changes"
echo "sessions closed by the broker or its clients: $taken_over"
echo "discovery configs emptied: $emptied"
echo "client ids: $(grep -o 'New client connected from [^ ]* as [^ ]*' "$tmp/mosquitto.log" | awk '{print $NF}' | sort -u | tr '\n' ' ')"
nodes=$(timeout 3 mosquitto_sub -h 127.0.0.1 -p "$broker" --retained-only -W 2 -F '%t' -t 'homeassistant/#' 2>/dev/null |
    awk -F/ '{print $3}' | sort | uniq -c | tr '\n' ';' || true)
echo "retained discovery configs per node at the end: $nodes"
[ "$status_changes" = 0 ] && [ "$taken_over" = 0 ] && [ "$emptied" = 0 ]
