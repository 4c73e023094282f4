#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks its contents and control fields.
# Usage: check_deb.sh BUILD_DIR VERSION WITH_SIM(0|1)
set -euo pipefail
build=$1 version=$2 with_sim=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/installed_files.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$out/doorlinx_${version}_$arch.deb
[ -f "$deb" ] || { echo "no $deb; cpack made:" >&2; ls "$out" >&2; exit 1; }

fail=0
diff -u <(installed_files "$with_sim") <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | sort) ||
    fail=1

field() { dpkg-deb -f "$deb" "$1"; }
expect() { # field, what it must equal
    local value
    value=$(field "$1")
    [ "$value" = "$2" ] || { echo "$1: '$value', expected '$2'" >&2; fail=1; }
}
expect Package doorlinx
expect Version "$version"
expect Architecture "$arch"
expect Section net
depends=$(field Depends)
for lib in libqt6widgets6 libqt6network6 libqt6core6 libc6 libstdc++6; do
    [[ ",$depends," =~ [,\ ]"$lib"[\ ,\(] ]] || { echo "Depends lacks $lib: $depends" >&2; fail=1; }
done
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || { echo "Maintainer: '$(field Maintainer)'" >&2; fail=1; }
[ -n "$(field Description)" ] || { echo "no Description" >&2; fail=1; }

# The packaged launcher and client are the programs, stripped of the build's debugging data.
dpkg-deb -x "$deb" "$out/root"
[ -x "$out/root/usr/bin/doorlinx-launch" ] || { echo "the launcher is not executable" >&2; fail=1; }
if readelf -S "$out/root/usr/bin/doorlinx" | grep -q '\.debug_info'; then
    echo "the packaged client still carries debugging data" >&2
    fail=1
fi

[ $fail = 0 ] && { echo "$(basename "$deb"):"; dpkg-deb -f "$deb" Package Version Architecture Section Depends; }
exit $fail
