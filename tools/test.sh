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
# The same suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own.
tools/build.sh build-asan -DDOORLINX_SANITIZE=ON || status=1
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 LSAN_OPTIONS=suppressions="$root/tools/lsan.supp" QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$(nproc)" || status=1
tools/format.sh --check || status=1
tools/tidy.sh build || status=1
# The Windows edition under Wine, where this machine has the cached cross toolchain; said when not.
tools/windows.sh ci || status=1
exit $status
