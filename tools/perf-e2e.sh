#!/usr/bin/env bash
# End-to-end measurements of the real doorlinx binary against a paced sender, beside baselines (a bare
# QUdpSocket loop, a raw recvmmsg loop): CPU from /proc, memory, drops. Not part of the test command.
# Usage: tools/perf-e2e.sh [--quick] [--pairs N] [--seconds S] [--client-cpu C] [--sender-cpu C]
#                          [site|paced|devices|rates|startup|automation ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh perf
tools/build.sh build >/dev/null
mkdir -p build/perf
cc -O2 -Wall -Wextra -o build/perf/perf-sender tools/perf-sender.c
exec python3 tools/perf_e2e.py "$@"
