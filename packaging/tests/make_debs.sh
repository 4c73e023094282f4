#!/usr/bin/env bash
# Builds the Debian packages into OUT_DIR for the package checks, with the install manifest of each
# component as CPack left it (one run, so the checks read manifests no other run rewrites meanwhile).
# Usage: make_debs.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
# The README's command, run in the build folder, with the packages put into OUT_DIR.
(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
for manifest in "$build"/install_manifest_*.txt; do
    cp "$manifest" "$out/"
done
ls "$out"/*.deb
