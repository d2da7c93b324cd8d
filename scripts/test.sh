#!/usr/bin/env bash
# Installs what is missing, builds the developer and the sanitizer configurations with warnings as
# errors, and runs every test of both under a private D-Bus session, an unlocked key ring and Xvfb.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dev -DKITMOOR_WERROR=ON
"$root/scripts/build.sh" asan -DKITMOOR_WERROR=ON

export ALSOFT_DRIVERS=null
# ctest already keeps every core busy with a test: llvmpipe's own drawing threads would only add their
# hand-offs (a fifth of the developer tests' CPU), and the pixels are the same on one thread.
export LP_NUM_THREADS=1
# GCC 12's sanitizer runtime takes a library's dynamic TLS block that happens to start 16 bytes into
# a page for one with a glibc 2.19 header and records a garbage range from the words before it; the
# leak checker's tracer then crashes at exit, after the test has passed. Not intercepting
# __tls_get_addr skips that guess; those blocks are then not scanned for roots.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A fresh home per run: the key ring and the per-user folders the tests write start empty.
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT

dbus-run-session -- bash "$root/scripts/run-tests.sh" "$root"
