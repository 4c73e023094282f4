#!/usr/bin/env bash
# Builds the project and runs every benchmark; prints the table docs/PERFORMANCE.md holds.
# Usage: tools/bench.sh [--quick]   (--quick shortens the 20 s and 10 s runs for a smoke check)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh build
tools/build.sh build >/dev/null
echo "Machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), Qt platform ${QT_QPA_PLATFORM:-offscreen}"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/doorlinx_bench "$@"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} build/bench/doorlinx_history_bench "$@" | tail -n +3
