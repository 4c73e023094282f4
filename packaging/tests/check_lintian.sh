#!/usr/bin/env bash
# Runs Debian's package checker on every package in the folder; any error or warning fails.
# Usage: check_lintian.sh DEB_DIR
set -euo pipefail
debs=("$1"/*.deb)
[ -f "${debs[0]}" ] || { echo "no packages in $1" >&2; exit 1; }
# Informational tags do not fail the check; lintian complains about running as root on stderr.
lintian --fail-on error,warning --tag-display-limit 0 "${debs[@]}" 2> >(grep -v 'root privileges' >&2)
echo "lintian: no error, no warning in ${#debs[@]} packages"
