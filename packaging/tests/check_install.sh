#!/usr/bin/env bash
# Installs the build tree into a staging folder and checks what landed there.
# Usage: check_install.sh BUILD_DIR WITH_SIM(0|1)
set -euo pipefail
build=$1 with_sim=$2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null
cd "$stage"

id=com.veltrona.doorlinx
expected=(
    usr/bin/doorlinx
    usr/bin/doorlinx-launch
    usr/share/applications/$id.desktop
    usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg
)
sizes=(16 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$id.png"); done
[ "$with_sim" = 1 ] && expected+=(usr/bin/doorlinx-sim)

fail=0
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(find . -type f -printf '%P\n' | sort) || fail=1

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

[ $fail = 0 ] && echo "installed: ${#expected[@]} files as expected"
exit $fail
