# The files an installation under /usr holds, one a line, relative to the root; sourced by the checks.
# Usage: installed_files WITH_SIM(0|1)
doorlinx_id=com.veltrona.doorlinx
doorlinx_icon_sizes=(16 32 48 64 128 256)
installed_files() {
    local s
    {
        printf '%s\n' usr/bin/doorlinx usr/bin/doorlinx-launch \
            "usr/share/applications/$doorlinx_id.desktop" "usr/share/metainfo/$doorlinx_id.metainfo.xml" \
            "usr/share/icons/hicolor/scalable/apps/$doorlinx_id.svg"
        for s in "${doorlinx_icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x${s}/apps/$doorlinx_id.png"; done
        [ "$1" = 1 ] && echo usr/bin/doorlinx-sim
    } | sort
}
