#!/usr/bin/env bash
# End-to-end measurements of the real doorlinx binary against a paced sender, beside baselines (a bare
# QUdpSocket loop, the same loop showing the rows in a stock QTableView or through a reference row
# painter of its own, a raw recvmmsg loop, a minimal
# program with the same form): CPU from /proc, memory, drops, offscreen and on an X server of each
# run's own (Xvfb). Not part of the test command.
# Usage: tools/perf-e2e.sh [--quick] [--pairs N] [--seconds S] [--display offscreen|xvfb|both]
#                          [--client PATH] [--profile DIR] [--client-cpu C] [--sender-cpu C] [--display-cpu C]
#                          [--peer-cpu C]
#                          [keepalive|flood|startup|paints|devices|headless|paced|rates|site|automation
#                           desk-latency|desk-gateway|desk-window|desk-start|desk-broker ...]
# Builds into build-perf (RelWithDebInfo, its own folder, so the test build's settings never change
# what is measured); JOBS limits the build's parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh perf
export DOORLINX_PERF_BUILD="$root/build-perf"
cmake -S . -B build-perf -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-perf -j"${JOBS:-$(nproc)}" --target doorlinx doorlinx_perf doorlinxperfhook >/dev/null
mkdir -p build-perf/perf
cc -O2 -Wall -Wextra -o build-perf/perf/perf-sender tools/perf-sender.c
exec python3 tools/perf_e2e.py "$@"
