#!/usr/bin/env bash
# Builds everything, starts the programmer simulator with one programmer and
# then Braxo against it. Without a display Braxo runs under Xvfb, connects the
# simulated programmer (its identification and information block in the
# log), saves a screenshot of the window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
bin=$PWD/build/bin
export PARLINK_DEVICE_DIR=${PARLINK_DEVICE_DIR:-${XDG_RUNTIME_DIR:-/tmp}/parlink-run-$(id -u)}
mkdir -p "$PARLINK_DEVICE_DIR"
sim_pid=""
if [ -x "$bin/progsim" ]; then
    "$bin/progsim" --count 1 &
    sim_pid=$!
    trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true' EXIT
    sleep 0.5
    echo "Programmer simulator running (devices in $PARLINK_DEVICE_DIR)."
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    "$bin/Braxo" "$@"
else
    mkdir -p out
    shot=$PWD/out/braxo.png
    echo "No display: running Braxo under Xvfb for a screenshot of it connected."
    xvfb-run -a -s "-screen 0 1280x900x24" "$bin/Braxo" --connect --screenshot "$shot" "$@"
    echo "Screenshot saved to $shot"
fi
