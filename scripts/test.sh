#!/usr/bin/env bash
# Runs every test: the normal build, then the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen
status=0
for kind in normal sanitize; do
    scripts/build.sh "$kind"
    dir=build; [ "$kind" = sanitize ] && dir=build-sanitize
    echo "== tests ($kind build) =="
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 300 || status=1
done
exit $status
