#!/usr/bin/env bash
# The one performance entry: a named run, its options passed on. None is part of the test command.
#   tools/perf.sh bench [--quick]          in-process benchmarks of the hot paths (tools/bench.sh)
#   tools/perf.sh e2e [OPTIONS] [RUNS]     the real binary end to end against a paced sender and bare
#                                          baselines, offscreen and on Xvfb (tools/perf-e2e.sh; RUNS:
#                                          keepalive flood startup paints devices headless paced rates site
#                                          automation)
#   tools/perf.sh keepalive [OPTIONS]      e2e's keep-alive rows: window, status window, headless
#   tools/perf.sh automation [OPTIONS]     e2e's keep-alive load with the MQTT bridge connected
#   tools/perf.sh paints [OPTIONS]         e2e's paint counts of the status window: all rows, filtered, covered
#   tools/perf.sh desk-latency|desk-gateway|desk-window|desk-start|desk-broker [OPTIONS]
#                                          several desks: a gateway, desk windows and a mosquitto of the
#                                          run's own (tools/perf_desks.py); desks: all five
#   tools/perf.sh load [OPTIONS]           200 simulated intercoms at 10 frames/s for 60 s (tools/load-test.sh)
#   tools/perf.sh ring-burst [OPTIONS]     menu latency while hundreds of doors ring (tools/ring_burst.py;
#                                          --binary OTHER alternates another build with this one)
# Where the figures go: docs/PERFORMANCE.md (bench, e2e, ring-burst), docs/TESTING.md (load).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run=${1:-}
[ $# -gt 0 ] && shift
case "$run" in
  bench) exec "$root/tools/bench.sh" "$@" ;;
  e2e) exec "$root/tools/perf-e2e.sh" "$@" ;;
  keepalive) exec "$root/tools/perf-e2e.sh" "$@" keepalive headless ;;
  automation) exec "$root/tools/perf-e2e.sh" --display offscreen "$@" automation ;;
  paints) exec "$root/tools/perf-e2e.sh" "$@" paints ;;
  desk-latency | desk-gateway | desk-window | desk-start | desk-broker)
    exec "$root/tools/perf-e2e.sh" "$@" "$run" ;;
  desks) exec "$root/tools/perf-e2e.sh" "$@" desk-latency desk-gateway desk-window desk-start desk-broker ;;
  load) exec "$root/tools/load-test.sh" "$@" ;;
  ring-burst)
    "$root/tools/deps.sh" build
    "$root/tools/build.sh" build >/dev/null
    exec python3 "$root/tools/ring_burst.py" --binary "$root/build/doorlinx" "$@" ;;
  *)
    sed -n '2,16s/^# \{0,1\}//p' "$0" >&2
    exit 2 ;;
esac
