#!/usr/bin/env bash
# Load test, not part of the CI gate: the client against doorlinx-sim playing 200 intercoms that
# each send 10 status frames a second for 60 s, 10 of them logged. Options pass on to the driver
# (--devices, --rate, --seconds, --logged, --warmup). Prints a table of figures and checks; exit 1
# when a check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh build
tools/build.sh build
QT_QPA_PLATFORM=offscreen build/tests/load/doorlinx-load "$@"
