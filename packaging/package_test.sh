#!/usr/bin/env bash
# package_test.sh BUILD_DIR: builds the Debian package, unpacks it into a
# scratch directory and uses the unpacked programs as an installed copy would
# be used: a fresh user's data directory is created and seeded under $HOME,
# the sample models are listed, a download to the packaged simulator is
# verified, and nothing is written under the unpacked /usr. Then checks the
# desktop entries, the manual pages, the completion and lintian's verdict.
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/braxo-package-test.XXXXXX)
sim_pid=""
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -f "$build"/package/braxo_*.deb
(cd "$build" && cpack --config CPackConfig.cmake >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$build"/package/braxo_*.deb)
echo "package: $deb"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/lib/braxo/Braxo usr/lib/braxo/braxo-cli usr/lib/braxo/progsim \
         usr/lib/braxo/libParlink.so usr/share/braxo/bx.ini usr/share/braxo/bxchip.cps \
         usr/share/braxo/samples/app.hex usr/share/applications/braxo.desktop \
         usr/share/icons/hicolor/48x48/apps/braxo.png usr/share/man/man1/braxo-cli.1.gz \
         usr/share/bash-completion/completions/braxo-cli usr/share/doc/braxo/copyright; do
    [ -e "$root/$f" ] || fail "the package lacks /$f"
done
[ -L "$root/usr/bin/braxo-cli" ] || fail "/usr/bin/braxo-cli is not a launcher link"
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "Depends lacks the Qt libraries"

# Everything under the unpacked /usr, with checksums, to prove nothing is written there.
listing() { (cd "$root" && find . -type f -print0 | sort -z | xargs -0 sha256sum && find . | sort); }
listing >"$scratch/before"

export HOME=$scratch/home
mkdir -p "$HOME"
unset BRAXO_HOME XDG_DATA_HOME
export PARLINK_DEVICE_DIR=$scratch/devices
mkdir -m 700 "$PARLINK_DEVICE_DIR"
cli=$root/usr/bin/braxo-cli
data=$HOME/.local/share/braxo

"$cli" --help | grep -q "data directory: $data" || fail "braxo-cli --help does not name $data"
"$cli" chips >"$scratch/chips" || fail "braxo-cli chips"
grep -q R5F100LE "$scratch/chips" || fail "the sample models are not listed"
for f in bx.ini bxchip.cps parlink.ids HCS12.bin samples/app.hex; do
    [ -f "$data/$f" ] || fail "the data directory was not seeded with $f"
done

"$root/usr/bin/progsim" --count 1 --dump "$scratch/dump" >"$scratch/progsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do "$cli" list >/dev/null 2>&1 && break; sleep 0.1; done
"$cli" download --chip R5F100LE --limit 5 "$data/samples/app.hex" 2>"$scratch/download.log" ||
    { cat "$scratch/download.log" >&2; fail "the download"; }
grep -q "app.hex" "$scratch/dump/project.txt" || fail "the programmer did not receive the project"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
[ -f "$data/braxo.log" ] || [ -n "$(ls "$data")" ] || fail "nothing in the data directory"

listing >"$scratch/after"
cmp -s "$scratch/before" "$scratch/after" || {
    diff "$scratch/before" "$scratch/after" | head >&2; fail "something was written under the unpacked /usr"; }

for d in "$root"/usr/share/applications/*.desktop; do
    desktop-file-validate "$d" || fail "desktop-file-validate $d"
done
for page in "$root"/usr/share/man/man1/*.1.gz; do
    out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || fail "man -l $page"
    [ -z "$out" ] || fail "man -l $page: $out"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "FILES" || fail "$page has no FILES section"
done

words=$(PATH=$root/usr/bin:$PATH bash -c '
    source "$1"
    COMP_WORDS=(braxo-cli dow); COMP_CWORD=1; _braxo_cli; echo "${COMPREPLY[*]}"
    COMP_WORDS=(braxo-cli download --li); COMP_CWORD=2; _braxo_cli; echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/braxo-cli")
[ "$words" = $'download\n--limit' ] || fail "completion gave: $words"
if [ -e "$root/usr/bin/nelvo-cli" ]; then
    words=$(PATH=$root/usr/bin:$PATH bash -c '
        source "$1"; COMP_WORDS=(nelvo-cli pro); COMP_CWORD=1; _braxo_cli; echo "${COMPREPLY[*]}"' \
        _ "$root/usr/share/bash-completion/completions/nelvo-cli")
    [ "$words" = program ] || fail "nelvo-cli completion gave: $words"
fi

if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb" \
        >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian"; }
    cat "$scratch/lintian.log"
fi
echo "package test passed"
