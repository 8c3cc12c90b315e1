#!/usr/bin/env bash
# Installs the Debian packages the build, the programs and the tests need.
# Does nothing when they are all present already.
set -euo pipefail
packages=(
    g++ cmake ninja-build pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libusb-1.0-0-dev
    umockdev libumockdev-dev
    xvfb xauth fonts-wqy-microhei adwaita-icon-theme qt6-translations-l10n
    srecord binutils libssl-dev
    dpkg-dev help2man lintian desktop-file-utils man-db
    libserialport-dev iproute2
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=300 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
