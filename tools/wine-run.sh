#!/usr/bin/env bash
# Runs a Windows program under Wine as the test driver of the Windows build (ctest's emulator): a
# private prefix, the DLL folders of the cross toolchain on the path, and the Qt settings passed on.
# Wine drops every QT_* variable of the environment but passes WINEQT_X on as QT_X, so each is
# re-exported under that name.
set -euo pipefail
cache=${DOORLINX_WIN_CACHE:-/var/cache/doorlinx-windows}
export WINEPREFIX=${WINEPREFIX:-${DOORLINX_WINEPREFIX:-$cache/wineprefix}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
winepath() { command winepath -w "$1" 2>/dev/null; }
export WINEPATH="$(winepath "$cache/qt/bin");$(winepath "$cache/prefix/bin");$(winepath "$runtime");$(winepath /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(winepath /usr/x86_64-w64-mingw32/lib)"
# QtTest writes to the debugger when there is no console; its output belongs on standard error.
export QT_FORCE_STDERR_LOGGING=1
[ -n "${QT_QPA_FONTDIR:-}" ] || export QT_QPA_FONTDIR=/usr/share/fonts/truetype/dejavu
export QT_QPA_FONTDIR=$(winepath "$QT_QPA_FONTDIR")
# The build folder, for the tests that start the programs: a Unix path would be taken as one on the
# drive of their working folder.
[ -z "${DOORLINX_BINARY_DIR:-}" ] || export DOORLINX_BINARY_DIR=$(winepath "$DOORLINX_BINARY_DIR")
while IFS='=' read -r name _; do
    case $name in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
# Debian keeps wine64 out of PATH; /usr/bin/wine picks it for 64-bit programs.
[ -n "${DOORLINX_HOST_TOOLS:-}" ] || exec "${DOORLINX_WINE:-wine}" "$@"

# A test that starts mosquitto and its clients gets them from this side (tools/wine-host-tools.py),
# for this run only, behind a token of its own.
DOORLINX_HOST_TOOLS_TOKEN=$(python3 -c 'import secrets; print(secrets.token_hex(16))')
export DOORLINX_HOST_TOOLS_TOKEN
tools_out=$(mktemp)
python3 "$(dirname "$0")/wine-host-tools.py" > "$tools_out" &
tools_pid=$!
trap 'kill "$tools_pid" 2>/dev/null; rm -f "$tools_out"' EXIT
for _ in $(seq 1 50); do [ -s "$tools_out" ] && break; sleep 0.1; done
DOORLINX_HOST_TOOLS_PORT=$(head -n1 "$tools_out")
export DOORLINX_HOST_TOOLS_PORT
status=0
"${DOORLINX_WINE:-wine}" "$@" || status=$?
exit "$status"
