#!/bin/sh
# Runs a test program with umockdev's preload library (umockdev-wrapper). With
# the preload library first in the library list a sanitizer runtime must be
# told not to insist on coming first.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
exec umockdev-wrapper "$@"
