#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check of the project: the tests, the format check
# and clang-tidy. Each runs even when an earlier one failed; the command fails if any did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/deps.sh test
tools/build.sh build
status=0
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
tools/format.sh --check || status=1
tools/tidy.sh build || status=1
exit $status
