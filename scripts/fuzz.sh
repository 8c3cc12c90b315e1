#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the libFuzzer targets with clang (into
# build-fuzz/) and runs each for SECONDS (default 60), one after another.
# Each starts from its seed corpus in tests/fuzz/corpus/<name>/ (never
# written) and keeps what it finds new in build-fuzz/corpus/<name>/. An input
# that crashes, leaks or breaks a property is saved in build-fuzz/findings/;
# the exit status is then 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "usage: fuzz.sh [SECONDS]" >&2; exit 2 ;; esac
# clang and its libFuzzer runtime, only needed here (the test builds use g++).
missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=300 update -q
    $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi
scripts/install-deps.sh
dir=build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DBRAXO_FUZZ=ON -DBRAXO_WITH_QT=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$dir" --target fuzz_all -j"$(nproc)"
mkdir -p "$dir/findings"
status=0
for target in "$dir"/fuzz/fuzz_*; do
    name=${target##*/fuzz_}
    seeds=tests/fuzz/corpus/$name
    work=$dir/corpus/$name
    mkdir -p "$work" "$dir/findings/$name"
    echo "== $name: ${seconds}s =="
    if ! "$target" "$work" "$seeds" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$dir/findings/$name/" >"$dir/findings/$name.log" 2>&1; then
        echo "fuzz.sh: $name found a problem; see $dir/findings/$name.log and $dir/findings/$name/" >&2
        tail -n 30 "$dir/findings/$name.log" >&2
        status=1
    else
        grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$dir/findings/$name.log" | tail -n 2 || true
    fi
done
exit $status
