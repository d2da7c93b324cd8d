#!/usr/bin/env bash
# Configures and builds one configuration: build.sh <dev|asan|tsan> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
config=${1:-dev}
shift || true

# The object cache lives outside the clone, so a fresh clone reuses it.
export CCACHE_DIR=${CCACHE_DIR:-/var/tmp/kitmoor-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR"

case "$config" in
    dev)  options=() ;;
    asan) options=(-DKITMOOR_SANITIZE=ON -DKITMOOR_BENCH=OFF) ;;
    # ThreadSanitizer, for a developer's run of the threaded tests (README); CI does not build it.
    tsan) options=(-DKITMOOR_TSAN=ON -DKITMOOR_BENCH=OFF) ;;
    *)    echo "build.sh: unknown configuration '$config' (dev, asan or tsan)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$root/build/$config" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" "$@" >/dev/null
cmake --build "$root/build/$config" -j "$(nproc)"
