#!/usr/bin/env bash
# Installs what is missing, builds, and starts the client in the current working directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/deps.sh" build
"$root/tools/build.sh" build
exec "$root/build/doorlinx"
