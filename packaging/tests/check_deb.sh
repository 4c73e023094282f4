#!/usr/bin/env bash
# Checks the Debian packages make_debs.sh built: control fields, contents against the hand list and the
# install manifest of their component, and that the client installed from its package starts.
# Usage: check_deb.sh DEB_DIR VERSION WITH_SIM(0|1)
set -euo pipefail
debs=$1 version=$2 with_sim=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/installed_files.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
fail=0
complain() { echo "$*" >&2; fail=1; }

packages=(doorlinx)
[ "$with_sim" = 1 ] && packages+=(doorlinx-sim)
made=$(cd "$debs" && ls -- *.deb | sort)
expected=$(for p in "${packages[@]}"; do echo "${p}_${version}_$arch.deb"; done | sort)
[ "$made" = "$expected" ] || complain "packages made: $made; expected: $expected"

component_of() { case $1 in doorlinx) echo client ;; doorlinx-sim) echo sim ;; esac; }
check_package() { # package name
    local p=$1 deb=$debs/${1}_${version}_$arch.deb root=$tmp/$1 manifest depends lib
    [ -f "$deb" ] || { complain "no $deb"; return; }
    field() { dpkg-deb -f "$deb" "$1"; }
    expect() { [ "$(field "$1")" = "$2" ] || complain "$p: $1 is '$(field "$1")', expected '$2'"; }
    expect Package "$p"
    expect Version "$version"
    expect Architecture "$arch"
    expect Section net
    depends=$(field Depends)
    for lib in libqt6core6 libqt6network6 libc6 libstdc++6; do
        [[ ",$depends," =~ [,\ ]"$lib"[\ ,\(] ]] || complain "$p: Depends lacks $lib: $depends"
    done
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || complain "$p: Maintainer is '$(field Maintainer)'"

    # Installed into a scratch root, it holds what the hand list says and what its component installs.
    dpkg-deb -x "$deb" "$root"
    (cd "$root" && find . -type f -printf '%P\n' | sort) >"$tmp/$p.files"
    diff -u <(package_files "$p") "$tmp/$p.files" || complain "$p: contents differ from the list above"
    manifest=$debs/install_manifest_$(component_of "$p").txt
    if [ -f "$manifest" ]; then
        diff -u <(sed 's|^/||' "$manifest" | sort) "$tmp/$p.files" ||
            complain "$p: contents differ from the install manifest"
    else
        complain "$p: no install manifest $manifest"
    fi

    # The programs are executable and stripped of the build's debugging data.
    for program in "$root"/usr/bin/*; do
        [ -x "$program" ] || complain "$p: $program is not executable"
        if [ -f "$program" ] && readelf -h "$program" >/dev/null 2>&1 && readelf -S "$program" | grep -q '\.debug_info'; then
            complain "$p: $program still carries debugging data"
        fi
    done
    [ $fail = 0 ] && { echo "$(basename "$deb"):"; dpkg-deb -f "$deb" Package Version Architecture Section Depends; }
    return 0
}
for p in "${packages[@]}"; do check_package "$p"; done

# The doorlinx package alone does not start the simulator's program or need its package.
depends=$(dpkg-deb -f "$debs/doorlinx_${version}_$arch.deb" Depends 2>/dev/null || true)
[[ $depends == *doorlinx-sim* ]] && complain "doorlinx depends on doorlinx-sim: $depends"
[ -e "$tmp/doorlinx/usr/bin/doorlinx-sim" ] && complain "the client's package holds the simulator"

# The installed client, started from the scratch root in a fresh folder, shows its main window: Qt
# reports its backing-store check once, when the top-level window is created for showing.
client=$tmp/doorlinx/usr/bin/doorlinx
if [ -x "$client" ]; then
    mkdir -p "$tmp/work" "$tmp/runtime" && chmod 700 "$tmp/runtime"
    (
        cd "$tmp/work" || exit 99
        export HOME=$tmp/work TMPDIR=$tmp/runtime XDG_RUNTIME_DIR=$tmp/runtime QT_QPA_PLATFORM=offscreen \
            QT_LOGGING_RULES='qt.qpa.backingstore.debug=true'
        exec "$client"
    ) >"$tmp/client.log" 2>&1 &
    pid=$!
    shown=0
    for ((i = 0; i < 150; i++)); do
        grep -q 'qt.qpa.backingstore' "$tmp/client.log" && { shown=1; break; }
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM $pid 2>/dev/null || true
    status=0
    wait $pid || status=$?
    if [ $shown = 1 ] && [ $status = 0 ] && [ -f "$tmp/work/Doorlinx.ini" ]; then
        echo "the installed client showed its window and ended normally on SIGTERM"
    else
        complain "the installed client: window shown $shown, exit status $status; its output:"
        cat "$tmp/client.log" >&2
    fi
fi
# The simulator from its own package runs on its own.
sim=$tmp/doorlinx-sim/usr/bin/doorlinx-sim
if [ "$with_sim" = 1 ] && [ -x "$sim" ]; then
    help=$("$sim" --help 2>&1) || true
    [[ $help == *--write-demo-ini* ]] || complain "the installed simulator does not run: $help"
fi
exit $fail
