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
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A fresh home per run: the key ring and the per-user folders the tests write start empty.
HOME=$(mktemp -d)
export HOME
trap 'rm -rf "$HOME"' EXIT

dbus-run-session -- bash "$root/scripts/run-tests.sh" "$root"
