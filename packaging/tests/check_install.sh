#!/usr/bin/env bash
# Installs the build tree into a staging folder and checks what landed there.
# Usage: check_install.sh BUILD_DIR WITH_SIM(0|1)
set -euo pipefail
build=$1 with_sim=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

here=$(cd "$(dirname "$0")" && pwd)
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
cd "$stage"

source "$here/installed_files.sh"
id=$doorlinx_id
sizes=("${doorlinx_icon_sizes[@]}")

fail=0
diff -u <(installed_files "$with_sim") <(find . -type f -printf '%P\n' | sort) || fail=1

for program in usr/bin/*; do
    [ -x "$program" ] || { echo "$program is not executable" >&2; fail=1; }
done

# Each PNG must really have the size of the folder it sits in (width and height from the IHDR chunk).
for s in "${sizes[@]}"; do
    png=usr/share/icons/hicolor/${s}x${s}/apps/$id.png
    [ -f "$png" ] || continue
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')
    if [ "$signature" != 89504e470d0a1a0a ] || [ "$dims" != "${s}x${s}" ]; then
        echo "$png: signature $signature, size $dims" >&2
        fail=1
    fi
done
grep -q '<svg' usr/share/icons/hicolor/scalable/apps/$id.svg || { echo "the scalable icon is no SVG" >&2; fail=1; }

# The menu entry must start an installed program and name an installed icon.
desktop=usr/share/applications/$id.desktop
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "usr/bin/$exec_program" ] || { echo "Exec=$exec_program is not an installed program" >&2; fail=1; }
[ "$icon" = "$id" ] || { echo "Icon=$icon does not name the installed icons" >&2; fail=1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" usr/share/metainfo/$id.metainfo.xml ||
    { echo "the AppStream data does not launch $id.desktop" >&2; fail=1; }

[ $fail = 0 ] && echo "installed: $(installed_files "$with_sim" | wc -l) files as expected"
exit $fail
