#!/usr/bin/env bash
# Builds the Debian package of every program into build/package/.
#   scripts/package.sh [-DBRAXO_USB_IDS=vid:pid,...]
# Extra arguments are CMake settings, e.g. the USB ids of your programmers for
# the packaged udev rule.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
if [ $# -gt 0 ]; then
    cmake -S . -B build "$@"
    cmake --build build -j"$(nproc)"
fi
rm -f build/package/braxo_*.deb
(cd build && cpack --config CPackConfig.cmake)
ls build/package/braxo_*.deb
