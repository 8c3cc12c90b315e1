#!/usr/bin/env bash
# build.sh [normal|sanitize]: configures once, then builds incrementally.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-normal}
case "$kind" in
    normal) dir=build; extra=() ;;
    sanitize) dir=build-sanitize; extra=(-DBRAXO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
    *) echo "usage: build.sh [normal|sanitize]" >&2; exit 2 ;;
esac
if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "${extra[@]}"
fi
cmake --build "$dir" -j"$(nproc)"
