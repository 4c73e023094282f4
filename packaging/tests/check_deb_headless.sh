#!/usr/bin/env bash
# The installed gateway: the doorlinx package (and doorlinx-sim, when built) unpacked into a scratch
# root, as a user of it would run them. --version and --help answer, --headless runs over the
# simulator until its first event line and ends with status 0 on SIGTERM, a headless run whose UDP
# port is taken stops at once with the reason, and the systemd user unit names the installed program
# and passes systemd-analyze verify (where systemd is installed).
# Usage: check_deb_headless.sh DEB_DIR VERSION WITH_SIM(0|1)
set -euo pipefail
debs=$1 version=$2 with_sim=$3
arch=$(dpkg --print-architecture)
tmp=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail=0
complain() { echo "$*" >&2; fail=1; }

root=$tmp/root
mkdir -p "$root" "$tmp/runtime" "$tmp/work" && chmod 700 "$tmp/runtime"
dpkg-deb -x "$debs/doorlinx_${version}_$arch.deb" "$root"
[ "$with_sim" = 1 ] && dpkg-deb -x "$debs/doorlinx-sim_${version}_$arch.deb" "$root"
client=$root/usr/bin/doorlinx
# A private user: its own runtime folder (the single-instance name), home and no display at all.
export HOME=$tmp/work TMPDIR=$tmp/runtime XDG_RUNTIME_DIR=$tmp/runtime LC_ALL=C
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A run of at most `seconds`, its status in $status and its output in $output.
run() { # seconds program arguments...
    local seconds=$1
    shift
    status=0
    output=$(cd "$tmp/work" && timeout "$seconds" "$@" 2>&1) || status=$?
}
run 10 "$client" --version
[ $status = 0 ] && [ "$output" = "doorlinx $version" ] || complain "doorlinx --version: status $status: $output"
run 10 "$client" --help
[ $status = 0 ] && [[ $output == *--headless* && $output == *--quiet* ]] ||
    complain "doorlinx --help: status $status: $output"

# A UDP port on 127.0.0.1 that nothing uses now.
free_port() {
    python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
client_port=$(free_port)
device_port=$(free_port)
cat >"$tmp/work/Doorlinx.ini" <<EOF
[Client]
ip=127.0.0.1
port=$client_port

[DeviceList]
device\\1\\authentication=wNlI
device\\1\\ip=127.0.9.2
device\\1\\name=Front Door
device\\1\\port=$device_port
device\\size=1
EOF

# --headless until its first line, then SIGTERM.
out=$tmp/headless.out
: >"$out"
(cd "$tmp/work" && exec "$client" --headless) >"$out" 2>"$tmp/headless.err" &
headless=$!
pids+=("$headless")
if [ "$with_sim" = 1 ]; then
    printf 'wait 1\nring 1 Anna\nwait 5\nquit\n' >"$tmp/work/script.txt"
    (cd "$tmp/work" && exec "$root/usr/bin/doorlinx-sim" --ini Doorlinx.ini --no-console --script script.txt \
        --keepalive 0) >"$tmp/sim.out" 2>&1 &
    pids+=("$!")
    expected=$'\tring\tFront Door\t127.0.9.2\tAnna'
else
    # Without the simulator no device speaks: the run only has to stay up.
    expected=
fi
line=
for ((i = 0; i < 100; i++)); do
    line=$(head -n 1 "$out")
    [ -n "$line" ] && break
    kill -0 "$headless" 2>/dev/null || break
    [ -z "$expected" ] && [ $i -ge 10 ] && break
    sleep 0.1
done
kill -TERM "$headless" 2>/dev/null || true
status=0
wait "$headless" || status=$?
if [ -n "$expected" ] && [[ $line != *"$expected" ]]; then
    complain "doorlinx --headless: first line '$line', expected one ending in '$expected'; its errors:"
    cat "$tmp/headless.err" >&2
fi
[ $status = 0 ] || { complain "doorlinx --headless ended with $status on SIGTERM:"; cat "$tmp/headless.err" >&2; }
[ -f "$tmp/work/History.db" ] || complain "doorlinx --headless kept no History.db"

# Its UDP port taken: it stops with the reason instead of reporting every door offline.
python3 - "$client_port" "$client" "$tmp/work" <<'EOF' || fail=1
import socket, subprocess, sys
port, client, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", port))
try:
    run = subprocess.run([client, "--headless"], cwd=work, capture_output=True, text=True, timeout=10)
except subprocess.TimeoutExpired:
    sys.exit("doorlinx --headless kept running although its port %d is taken" % port)
if run.returncode == 0 or "127.0.0.1 port %d" % port not in run.stderr:
    sys.exit("doorlinx --headless with its port taken: status %d, errors: %s" % (run.returncode, run.stderr))
EOF

# The unit starts the program the package installs, and waits for nothing a user unit cannot see.
unit=$root/usr/lib/systemd/user/doorlinx-headless.service
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
program=${exec_line%% *}
[ "$program" = /usr/bin/doorlinx ] && [ -x "$root$program" ] || complain "the unit starts '$program', not the packaged /usr/bin/doorlinx"
grep -Eq '^(After|Wants|Requires)=.*network-online' "$unit" && complain "the user unit names network-online.target"
if command -v systemd-analyze >/dev/null; then
    # verify looks for the program on this machine: the copy it reads points into the scratch root.
    mkdir -p "$tmp/unit"
    sed "s|^ExecStart=/|ExecStart=$root/|" "$unit" >"$tmp/unit/doorlinx-headless.service"
    verify=$(systemd-analyze --user verify --man=no "$tmp/unit/doorlinx-headless.service" 2>&1) ||
        complain "systemd-analyze verify failed: $verify"
    # It only warns about unknown keys and the like; the unit must not give it anything to say.
    [ -z "$verify" ] || complain "systemd-analyze verify: $verify"
else
    echo "systemd-analyze is not installed: the unit is not verified"
fi

[ $fail = 0 ] && echo "the packaged doorlinx answers --version and --help, runs --headless and its unit verifies"
exit $fail
