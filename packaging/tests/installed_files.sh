# The files an installation under /usr holds, one a line, relative to the root; sourced by the checks.
# Usage: package_files doorlinx|doorlinx-sim; installed_files WITH_SIM(0|1)
doorlinx_id=com.veltrona.doorlinx
doorlinx_icon_sizes=(16 32 48 64 128 256)
package_files() {
    local s
    {
        # Debian's copyright file and changelog in each package's own documentation folder.
        printf '%s\n' "usr/share/doc/$1/copyright" "usr/share/doc/$1/changelog.gz"
        case $1 in
        doorlinx)
            printf '%s\n' usr/bin/doorlinx usr/bin/doorlinx-launch usr/libexec/doorlinx/doorlinx-headless \
                usr/lib/systemd/user/doorlinx-headless.service \
                usr/share/man/man1/doorlinx.1.gz usr/share/man/man1/doorlinx-launch.1.gz \
                usr/share/doc/doorlinx/README.md \
                "usr/share/applications/$doorlinx_id.desktop" "usr/share/metainfo/$doorlinx_id.metainfo.xml" \
                "usr/share/icons/hicolor/scalable/apps/$doorlinx_id.svg"
            for s in "${doorlinx_icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x${s}/apps/$doorlinx_id.png"; done
            ;;
        doorlinx-sim) printf '%s\n' usr/bin/doorlinx-sim usr/share/man/man1/doorlinx-sim.1.gz ;;
        esac
    } | sort
}
installed_files() {
    {
        package_files doorlinx
        [ "$1" = 1 ] && package_files doorlinx-sim
    } | sort
}
