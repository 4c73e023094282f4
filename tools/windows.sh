#!/usr/bin/env bash
# Builds the Windows x86_64 edition from Debian: a cached cross toolchain (Qt base, SQLite, OpenSSL
# and libmosquitto from Debian's source packages, built with mingw-w64), then the client, its tests
# run under Wine, and the NSIS installer.
# Usage: tools/windows.sh [toolchain|build|installer|test|end-to-end|installer-test|ci|all]  (default: all)
# The cache lives at a fixed path outside the checkout, since the Qt toolchain file and libmosquitto.pc
# hold absolute paths: $DOORLINX_WIN_CACHE (default /var/cache/doorlinx-windows).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${DOORLINX_WIN_CACHE:-/var/cache/doorlinx-windows}
jobs=${DOORLINX_WIN_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
stage=${1:-all}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

log() { printf 'windows: %s\n' "$*" >&2; }

# --- packages ---------------------------------------------------------------------------------
# g++-mingw-w64-x86-64-posix: the cross compiler whose runtime has std::thread (the posix flavour);
# wine64: runs the tests and the installer; nsis: makensis; tcl: builds SQLite's amalgamation;
# ninja-build: the cross builds; dpkg-dev: dpkg-source for the source packages.
install_packages() {
    local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                    mingw-w64-tools wine64 nsis tcl ninja-build dpkg-dev perl cmake make
                    qt6-base-dev qt6-base-dev-tools qt6-tools-dev-tools qt6-l10n-tools xvfb xauth
                    fonts-dejavu-core python3)
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    local need_src=0
    grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src' /etc/apt/sources.list || need_src=1
    if [ "$need_src" -eq 1 ]; then
        log "adding a deb-src entry for Debian's archive"
        "${sudo[@]}" tee /etc/apt/sources.list.d/doorlinx-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    fi
    if [ ${#missing[@]} -gt 0 ] || [ "$need_src" -eq 1 ]; then
        "${sudo[@]}" apt-get update
        [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

# --- the toolchain cache ----------------------------------------------------------------------
sources=(qt6-base sqlite3 openssl mosquitto)
src_version() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'; }

# What the cache depends on: the source versions, the compilers, the host Qt (its moc and rcc build
# the target's code) and the functions below that build it.
cache_key() {
    {
        local s; for s in "${sources[@]}"; do echo "$s $(src_version "$s")"; done
        "$triple-g++-posix" -dumpfullversion
        dpkg-query -W -f='${Version}\n' qt6-base-dev
        declare -f toolchain_openssl toolchain_sqlite toolchain_mosquitto toolchain_qtbase write_toolchain_file
    } | sha256sum | cut -c1-16
}

write_toolchain_file() {
    cat > "$cache/mingw.cmake" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $cache/prefix $cache/qt)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
}

toolchain_openssl() {
    (cd "$work/openssl" &&
     ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$cache/prefix" --libdir=lib no-tests shared \
         CC=gcc-posix CXX=g++-posix &&
     make -j"$jobs" && make install_sw)
}

# Debian's SQLite source is the canonical tree: make the amalgamation with the host, then cross-compile
# it into the DLL Qt's SQLite driver links (the dfsg Qt source has no bundled copy).
toolchain_sqlite() {
    mkdir -p "$work/sqlite3/bld" "$cache/prefix/bin" "$cache/prefix/lib" "$cache/prefix/include"
    (cd "$work/sqlite3/bld" && ../configure --disable-tcl && make sqlite3.c &&
     $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA "-DSQLITE_API=__declspec(dllexport)" \
         -shared -o "$cache/prefix/bin/libsqlite3-0.dll" sqlite3.c -Wl,--out-implib,"$cache/prefix/lib/libsqlite3.dll.a" &&
     cp sqlite3.h "$cache/prefix/include/")
}

# The library only, no threads (the client drives the socket from its event loop), TLS against the
# cross-built OpenSSL. Its build does not install the import library, so copy by hand.
toolchain_mosquitto() {
    cmake -S "$work/mosquitto" -B "$work/mosquitto/bld" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DWITH_THREADING=OFF -DWITH_TLS=ON -DOPENSSL_ROOT_DIR="$cache/prefix" \
        -DWITH_CLIENTS=OFF -DWITH_BROKER=OFF -DWITH_APPS=OFF -DWITH_PLUGINS=OFF -DDOCUMENTATION=OFF \
        -DWITH_CJSON=OFF -DWITH_UNIX_SOCKETS=OFF -DWITH_SOCKS=OFF
    cmake --build "$work/mosquitto/bld" -j"$jobs" --target libmosquitto
    cp "$work/mosquitto/bld/lib/libmosquitto.dll" "$cache/prefix/bin/"
    cp "$work/mosquitto/bld/lib/libmosquitto.dll.a" "$cache/prefix/lib/"
    cp "$work/mosquitto/include/mosquitto.h" "$work/mosquitto/include/mqtt_protocol.h" "$cache/prefix/include/"
    mkdir -p "$cache/prefix/lib/pkgconfig"
    cat > "$cache/prefix/lib/pkgconfig/libmosquitto.pc" <<PC
prefix=$cache/prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: mosquitto
Description: mosquitto MQTT client library
Version: $(src_version mosquitto | sed 's/-.*//')
Libs: -L\${libdir} -lmosquitto
Cflags: -I\${includedir}
PC
}

# Qt base against the host Qt's tools. The dfsg source lacks wintab.h (no tablet events) and zstd;
# Direct2D and OpenGL (loaded at run time) stay on: qwindows.dll does not build without them in 6.4.
toolchain_qtbase() {
    cmake -S "$work/qt6-base" -B "$work/qtb" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$cache/qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DBUILD_WITH_PCH=OFF \
        -DFEATURE_system_sqlite=ON -DSQLite3_INCLUDE_DIR="$cache/prefix/include" \
        -DSQLite3_LIBRARY="$cache/prefix/lib/libsqlite3.dll.a" -DFEATURE_sql_sqlite=ON -DFEATURE_sql_odbc=OFF \
        -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_openssl_linked=ON -DOPENSSL_ROOT_DIR="$cache/prefix" -DFEATURE_dbus=OFF \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
        -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
        -DFEATURE_system_doubleconversion=OFF -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF
    cmake --build "$work/qtb" --parallel "$jobs"
    cmake --install "$work/qtb"
}

toolchain() {
    local key; key=$(cache_key)
    if [ -f "$cache/KEY" ] && [ "$(cat "$cache/KEY")" = "$key" ]; then
        log "toolchain cache $cache is current ($key)"
        return 0
    fi
    log "building the toolchain cache in $cache ($key)"
    local started=$SECONDS
    "${sudo[@]}" mkdir -p "$cache"
    [ -w "$cache" ] || "${sudo[@]}" chown "$(id -u):$(id -g)" "$cache"
    rm -rf "$cache/prefix" "$cache/qt" "$cache/KEY"
    work="$cache/work"; rm -rf "$work"; mkdir -p "$work/src"
    (cd "$work/src" && apt-get source --download-only "${sources[@]}")
    local s; for s in "${sources[@]}"; do
        (cd "$work" && dpkg-source --no-check -x src/"${s}"_*.dsc "$s" >/dev/null)
    done
    write_toolchain_file
    toolchain_openssl
    toolchain_sqlite
    toolchain_mosquitto
    toolchain_qtbase
    rm -rf "$work"
    echo "$key" > "$cache/KEY"
    log "toolchain built in $((SECONDS - started)) s"
}

# --- the client -------------------------------------------------------------------------------
build_dir="$root/build-windows"

build_client() {
    local started=$SECONDS
    PKG_CONFIG_LIBDIR="$cache/prefix/lib/pkgconfig" PKG_CONFIG_SYSROOT_DIR= \
    cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$cache/qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$cache/mingw.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/wine-run.sh" \
        -DDOORLINX_BUILD_BENCH=OFF -DDOORLINX_BUILD_FUZZ=OFF -DDOORLINX_BUILD_PACKAGING=OFF >/dev/null
    PKG_CONFIG_LIBDIR="$cache/prefix/lib/pkgconfig" cmake --build "$build_dir" -j"$jobs"
    log "client built in $((SECONDS - started)) s"
}

# --- what ships: the programs, the Qt and runtime DLLs, the plugins, all stripped ------------------
deploy_dir="$build_dir/deploy"

deploy() {
    rm -rf "$deploy_dir"; mkdir -p "$deploy_dir"
    local runtime; runtime=$(dirname "$($triple-g++-posix -print-file-name=libstdc++-6.dll)")
    cp "$build_dir"/doorlinx.exe "$build_dir"/doorlinx-headless.exe "$build_dir"/sim/doorlinx-sim.exe "$deploy_dir/"
    local m; for m in Core Gui Widgets Network Sql; do cp "$cache/qt/bin/Qt6$m.dll" "$deploy_dir/"; done
    cp "$cache/prefix/bin/"{libssl-3-x64,libcrypto-3-x64,libsqlite3-0,libmosquitto}.dll "$deploy_dir/"
    # The runtime of the posix flavour: the one the programs were linked against.
    cp "$runtime/libstdc++-6.dll" "$runtime/libgcc_s_seh-1.dll" "/usr/$triple/lib/libwinpthread-1.dll" "$deploy_dir/"
    mkdir -p "$deploy_dir"/{platforms,styles,sqldrivers,tls,imageformats}
    cp "$cache/qt/plugins/platforms/"{qwindows,qoffscreen,qminimal}.dll "$deploy_dir/platforms/"
    cp "$cache/qt/plugins/styles/"*.dll "$deploy_dir/styles/"
    cp "$cache/qt/plugins/sqldrivers/qsqlite.dll" "$deploy_dir/sqldrivers/"
    cp "$cache/qt/plugins/tls/"*.dll "$deploy_dir/tls/"
    cp "$cache/qt/plugins/imageformats/"*.dll "$deploy_dir/imageformats/" 2>/dev/null || true
    find "$deploy_dir" \( -name '*.dll' -o -name '*.exe' \) -exec $triple-strip --strip-unneeded {} +
    log "deployed $(du -sh "$deploy_dir" | cut -f1) to $deploy_dir"
}

version() { sed -n 's/^project(Doorlinx VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }

installer() {
    local out="$build_dir/Doorlinx-$(version)-setup.exe"
    makensis -V2 -DVERSION="$(version)" -DSOURCE="$deploy_dir" -DOUTFILE="$out" "$root/packaging/windows/doorlinx.nsi"
    log "installer $out ($(du -h "$out" | cut -f1))"
}

# --- tests ------------------------------------------------------------------------------------
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# doorlinx.exe under Wine against the Linux simulator and a Linux broker, over the loopback: a ring
# reaches the bridge, "accept" and "open" given over MQTT reach the door, and the files the client
# writes (Doorlinx.ini, History.db) are checked from Linux. (tst_logfile checks the log's CR LF: logs
# are written only once the operator switches them on in the status window.)
test_end_to_end() (
    local linux_build="$root/build"
    [ -x "$linux_build/sim/doorlinx-sim" ] || { "$root/tools/build.sh" "$linux_build" >/dev/null; }
    local dir; dir=$(mktemp -d); local pids=() failed=1
    # shellcheck disable=SC2317
    cleanup() {
        local p; for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        # The client runs under Wine's own process tree: ending the subshell does not end it.
        WINEPREFIX=${WINEPREFIX:-$cache/wineprefix} wineserver -k 2>/dev/null || true
        wait 2>/dev/null || true
        # The logs of a failed run stay for a look: the folder is named.
        if [ "${failed:-1}" -eq 0 ]; then rm -rf "$dir"; else log "end to end: the logs are in $dir"; fi
    }
    trap cleanup EXIT
    local device_port client_port broker_port
    device_port=$(free_port); client_port=$(free_port); broker_port=$(free_port)
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$broker_port" > "$dir/mosquitto.conf"
    mosquitto -c "$dir/mosquitto.conf" >"$dir/broker.log" 2>&1 & pids+=($!)
    # The demo's devices, as the simulator writes them (the passcodes scrambled as the client reads
    # them), on ports of this run; the Linux simulator sends from 127.0.0.2, which Wine receives.
    "$linux_build/sim/doorlinx-sim" --write-demo-ini "$dir/work" >/dev/null
    sed -i "s/^port=8112$/port=$client_port/; s/^\\(device\\\\[0-9]*\\\\port\\)=8111$/\\1=$device_port/" "$dir/work/Doorlinx.ini"
    printf '\n[HomeAutomation]\nenabled=true\nhost=127.0.0.1\nport=%s\ndiscovery=false\nallowDoorOpening=true\n' \
        "$broker_port" >> "$dir/work/Doorlinx.ini"
    cp "$dir/work/Doorlinx.ini" "$dir/sim.ini"
    mkfifo "$dir/sim.in"
    "$linux_build/sim/doorlinx-sim" --ini "$dir/sim.ini" --keepalive 1 < "$dir/sim.in" > "$dir/sim.log" 2>&1 & pids+=($!)
    exec {sim_in}>"$dir/sim.in"
    sleep 0.5
    mosquitto_sub -p "$broker_port" -t 'doorlinx/#' -v > "$dir/mqtt.log" 2>&1 & pids+=($!)
    (cd "$dir/work" && QT_QPA_PLATFORM=offscreen "$root/tools/wine-run.sh" "$build_dir/doorlinx.exe" \
        > "$dir/client.log" 2>&1) & pids+=($!)
    local topic=doorlinx/127_0_0_2 i
    for i in $(seq 1 120); do grep -q "^$topic/availability online" "$dir/mqtt.log" && break; sleep 0.5; done
    grep -q "^$topic/availability online" "$dir/mqtt.log" || { log "end to end: the door never came online"; exit 1; }
    echo "ring 1 Courier" >&"$sim_in"
    for i in $(seq 1 40); do grep -q '"ring"' "$dir/mqtt.log" && break; sleep 0.25; done
    mosquitto_pub -p "$broker_port" -t "$topic/command" -m accept
    for i in $(seq 1 40); do grep -q '"answered"' "$dir/mqtt.log" && break; sleep 0.25; done
    mosquitto_pub -p "$broker_port" -t "$topic/command" -m open
    for i in $(seq 1 40); do grep 'KSREM' "$dir/sim.log" | grep -qv ignored && break; sleep 0.25; done
    sleep 1
    exec {sim_in}>&-
    failed=0
    grep -q '"ring"' "$dir/mqtt.log" || { log "end to end: no ring on MQTT"; failed=1; }
    grep -q '"answered"' "$dir/mqtt.log" || { log "end to end: the accept did not answer"; failed=1; }
    grep 'KSREM' "$dir/sim.log" | grep -qv ignored || { log "end to end: the door frame was not taken"; failed=1; }
    python3 - "$dir/work/History.db" <<'PY' || failed=1
import sqlite3, sys
kinds = [r[0] for r in sqlite3.connect(sys.argv[1]).execute("select kind from events")]
missing = {"ring", "answered", "door"} - set(kinds)
if missing:
    sys.exit("end to end: History.db lacks %s (has %s)" % (sorted(missing), kinds))
PY
    grep -q '^port=' "$dir/work/Doorlinx.ini" || { log "end to end: Doorlinx.ini lost its keys"; failed=1; }
    [ "$failed" -ne 0 ] || log "end to end: ring, accept and door over the loopback, files checked"
    exit "$failed"
)

run_tests() {
    local started=$SECONDS
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$build_dir" --output-on-failure --timeout 300
    test_end_to_end
    log "tests ran in $((SECONDS - started)) s"
}

# The installer installed silently for this user under Wine, the installed client asked its
# version, then uninstalled: nothing may be left of it.
test_installer() (
    # Every step is checked by what it leaves behind, not by Wine's or the installer's exit codes,
    # which say little here: a failed step is told, never a silent end of the job.
    set +e
    local setup="$build_dir/Doorlinx-$(version)-setup.exe"
    local prefix; prefix=$(mktemp -d)
    trap 'WINEPREFIX="$prefix/wine" wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
    export DOORLINX_WINEPREFIX="$prefix/wine"
    WINEPREFIX="$prefix/wine" WINEDEBUG=-all wineboot -i >/dev/null 2>&1
    # The per-user folder of the Local application data, as Wine lays it out for this user.
    local target="$prefix/wine/drive_c/users/$(id -un)/AppData/Local/Programs/Doorlinx"
    WINEPREFIX="$prefix/wine" WINEDEBUG=-all wine "$setup" /S /CurrentUser >/dev/null 2>&1
    WINEPREFIX="$prefix/wine" wineserver -w
    local failed=0 f
    for f in doorlinx.exe doorlinx-headless.exe doorlinx-sim.exe Qt6Core.dll platforms/qwindows.dll \
             sqldrivers/qsqlite.dll libmosquitto.dll Uninstall.exe; do
        [ -f "$target/$f" ] || { log "installer: $f is not installed in $target"; failed=1; }
    done
    local answer; answer=$(WINEPREFIX="$prefix/wine" "$root/tools/wine-run.sh" "$target/doorlinx.exe" --version 2>/dev/null | tr -d '\r')
    [ "$answer" = "doorlinx $(version)" ] || { log "installer: the installed client answered '$answer'"; failed=1; }
    WINEPREFIX="$prefix/wine" WINEDEBUG=-all wine "$target/Uninstall.exe" /S /CurrentUser >/dev/null 2>&1
    # The uninstaller copies itself away and returns at once: wait for it to finish.
    WINEPREFIX="$prefix/wine" wineserver -w
    [ ! -e "$target" ] || { log "installer: $target is left after the uninstall"; failed=1; }
    if WINEPREFIX="$prefix/wine" WINEDEBUG=-all wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Doorlinx' >/dev/null 2>&1; then
        log "installer: the uninstall key is left"; failed=1
    fi
    unset DOORLINX_WINEPREFIX
    [ "$failed" -ne 0 ] || log "installer: installed, started and uninstalled without a trace"
    exit "$failed"
)

case "$stage" in
    toolchain) install_packages; toolchain ;;
    build) build_client ;;
    test) run_tests; test_installer ;;
    end-to-end) test_end_to_end ;;
    installer-test) test_installer ;;
    # The Windows job of the test command: only on a machine whose toolchain cache is current, so
    # the ordinary run never waits for a cross build of Qt.
    ci)
        if [ -f "$cache/KEY" ] && [ "$(cat "$cache/KEY")" = "$(cache_key)" ]; then
            started=$SECONDS
            build_client; deploy; installer; run_tests; test_installer
            log "the Windows job took $((SECONDS - started)) s"
        else
            log "skipped: no current toolchain cache in $cache (tools/windows.sh builds it)"
        fi ;;
    installer) deploy; installer ;;
    all)
        started=$SECONDS
        install_packages; toolchain; build_client; deploy; installer; run_tests; test_installer
        log "all done in $((SECONDS - started)) s" ;;
    *) echo "usage: $0 [toolchain|build|installer|test|end-to-end|installer-test|ci|all]" >&2; exit 2 ;;
esac
