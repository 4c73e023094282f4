#!/usr/bin/env bash
# Installs the Debian 12 packages the given purpose needs, only those that are missing.
# Usage: tools/deps.sh build|test|perf
set -euo pipefail

# qt6-tools-dev, qt6-tools-dev-tools, qt6-l10n-tools: lupdate and lrelease for the translations;
# libqt6sql6-sqlite: the SQLite driver of the history database, at run time and in the tests;
# libmosquitto-dev, pkg-config: the MQTT client library of the home-automation bridge;
# libxcb1-dev: a window on X11 asks the server whether other windows cover it whole.
packages=(cmake g++ make qt6-base-dev qt6-qpa-plugins qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools libqt6sql6-sqlite
          libmosquitto-dev pkg-config libxcb1-dev)
case "${1:-build}" in
  build) ;;
  # python3: the driver of tools/perf-e2e.sh; gcc: its paced sender; xvfb: the X server of its runs on a
  # real display; linux-perf: its --profile; mosquitto: the broker of the home-automation measurement.
  perf) packages+=(python3 gcc xvfb linux-perf mosquitto mosquitto-clients) ;;
  # desktop-file-utils, appstream: validation of the menu entry and the AppStream data;
  # dpkg-dev: dpkg-shlibdeps for the packages' dependencies and dpkg-parsechangelog; binutils: readelf on
  # the packaged programs; lintian: Debian's checks of the packages;
  # clang-format, clang-tidy: the format and tidy checks of tools/test.sh;
  # dbus: dbus-daemon, the private session bus of the notification tests;
  # fonts-dejavu-core: the fonts the caption-width tests set, the same on every machine;
  # mosquitto, mosquitto-clients, openssl: the broker the bridge tests start, its command-line
  # clients, and the certificates of the TLS test;
  # systemd: systemd-analyze verify of the packaged user unit (installing it starts nothing, in a
  # container too: without systemd as process 1 its scripts only create its users and folders).
  test) packages+=(python3 desktop-file-utils appstream dpkg-dev binutils lintian clang-format clang-tidy dbus fonts-dejavu-core
                   mosquitto mosquitto-clients openssl systemd) ;;
  *) echo "usage: $0 build|test|perf" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
