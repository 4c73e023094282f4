#!/usr/bin/env bash
# Checks that the launcher makes and enters the per-user data folder, and that the real client, started
# through it or directly, keeps its files in the folder it runs in.
# Usage: check_launcher.sh LAUNCHER DOORLINX_BINARY
set -uo pipefail
launcher=$1 binary=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # message, then a command that must succeed
    local message=$1
    shift
    if "$@"; then echo "ok: $message"; else echo "FAIL: $message" >&2; fail=1; fi
}

# A fake client beside a copy of the launcher records where and with what it was started.
mkdir -p "$tmp/fake"
cp "$launcher" "$tmp/fake/doorlinx-launch"
cat >"$tmp/fake/doorlinx" <<'FAKE'
#!/bin/sh
pwd >"$RECORD"
printf '%s\n' "$@" >>"$RECORD"
exit 3
FAKE
chmod +x "$tmp/fake/doorlinx" "$tmp/fake/doorlinx-launch"
export RECORD=$tmp/record

run_fake() { # HOME, XDG_DATA_HOME ("-" for unset), launcher path as given; runs from $tmp/elsewhere
    rm -f "$RECORD"
    mkdir -p "$tmp/elsewhere"
    (
        cd "$tmp/elsewhere" || exit 99
        export HOME=$1
        if [ "$2" = - ]; then unset XDG_DATA_HOME; else export XDG_DATA_HOME=$2; fi
        "$3" "first arg" second
    )
}
recorded_dir() { head -n1 "$RECORD" 2>/dev/null; }

run_fake "$tmp/home1" "$tmp/xdg data/nested" "$tmp/fake/doorlinx-launch"
status=$?
check "XDG_DATA_HOME: folder made and entered" [ "$(recorded_dir)" = "$tmp/xdg data/nested/doorlinx" ]
check "arguments passed on unchanged" [ "$(tail -n +2 "$RECORD" 2>/dev/null)" = "$(printf 'first arg\nsecond')" ]
check "the client's exit status is the launcher's" [ "$status" = 3 ]
check "a new data folder is the user's alone" [ "$(stat -c %a "$tmp/xdg data/nested/doorlinx")" = 700 ]

mkdir -p "$tmp/home2"
run_fake "$tmp/home2" - "$tmp/fake/doorlinx-launch"
check "no XDG_DATA_HOME: ~/.local/share/doorlinx" [ "$(recorded_dir)" = "$tmp/home2/.local/share/doorlinx" ]

run_fake "$tmp/home2" "relative/path" "$tmp/fake/doorlinx-launch"
check "a relative XDG_DATA_HOME is ignored" [ "$(recorded_dir)" = "$tmp/home2/.local/share/doorlinx" ]

run_fake "$tmp/home2" "" "$tmp/fake/doorlinx-launch"
check "an empty XDG_DATA_HOME is ignored" [ "$(recorded_dir)" = "$tmp/home2/.local/share/doorlinx" ]

# An existing folder is used as it is: its files stay, its mode is the user's choice.
mkdir -p "$tmp/xdg3/doorlinx"
chmod 750 "$tmp/xdg3/doorlinx"
echo kept >"$tmp/xdg3/doorlinx/Doorlinx.ini"
run_fake "$tmp/home2" "$tmp/xdg3" "$tmp/fake/doorlinx-launch"
check "an existing folder is entered" [ "$(recorded_dir)" = "$tmp/xdg3/doorlinx" ]
check "its files are kept" [ "$(cat "$tmp/xdg3/doorlinx/Doorlinx.ini")" = kept ]
check "its mode is kept" [ "$(stat -c %a "$tmp/xdg3/doorlinx")" = 750 ]

# Called by a relative path, the launcher still finds the client beside it after changing folder.
run_fake "$tmp/home2" "$tmp/xdg4" "../fake/doorlinx-launch"
check "a relative launcher path finds the client" [ "$(recorded_dir)" = "$tmp/xdg4/doorlinx" ]

# A data folder that cannot be made stops the launcher before the client starts.
touch "$tmp/blocker"
run_fake "$tmp/home2" "$tmp/blocker" "$tmp/fake/doorlinx-launch" 2>/dev/null
status=$?
stopped_early() { [ "$status" != 0 ] && [ ! -e "$RECORD" ]; }
check "an impossible data folder is an error and starts nothing" stopped_early

# The real client: through the launcher it writes Doorlinx.ini into the data folder; started directly,
# into the folder it is started in. SIGTERM ends it the normal way.
mkdir -p "$tmp/real"
cp "$launcher" "$tmp/real/doorlinx-launch"
chmod +x "$tmp/real/doorlinx-launch"
ln -s "$binary" "$tmp/real/doorlinx"
mkdir -p -m 700 "$tmp/runtime"
mkdir -p "$tmp/own" "$tmp/home5"
run_real() { # folder to start in, folder the INI should appear in, command...
    local start=$1 expect=$2
    shift 2
    (
        cd "$start" || exit 99
        export HOME=$tmp/home5 XDG_DATA_HOME=$tmp/xdg5 TMPDIR=$tmp/runtime XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=offscreen
        exec "$@"
    ) &
    local pid=$! i
    for ((i = 0; i < 100; i++)); do
        [ -f "$expect/Doorlinx.ini" ] && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM $pid 2>/dev/null
    wait $pid
}
run_real "$tmp/own" "$tmp/xdg5/doorlinx" "$tmp/real/doorlinx-launch"
status=$?
check "the real client through the launcher writes into the data folder" [ -f "$tmp/xdg5/doorlinx/Doorlinx.ini" ]
check "and leaves the folder it was started from alone" [ ! -e "$tmp/own/Doorlinx.ini" ]
check "and ends normally on SIGTERM" [ "$status" = 0 ]

rm -rf "$tmp/xdg5"
run_real "$tmp/own" "$tmp/own" "$tmp/real/doorlinx"
status=$?
check "the real client started directly keeps its own folder" [ -f "$tmp/own/Doorlinx.ini" ]
check "and makes no data folder" [ ! -e "$tmp/xdg5" ]
check "and ends normally on SIGTERM" [ "$status" = 0 ]

exit $fail
