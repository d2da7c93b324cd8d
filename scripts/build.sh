#!/usr/bin/env bash
# Configures and builds one configuration: build.sh <dev|asan|tsan> [cmake options...] [--target <target>...]
# Without --target it builds everything: the editor, the tests, the benchmarks and the fuzz programs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
config=${1:-dev}
shift || true
options=()
targets=()
while [[ $# -gt 0 ]]; do
    if [[ "$1" == --target ]]; then
        shift
        targets=("$@")
        break
    fi
    options+=("$1")
    shift
done

# Builds of one configuration run one at a time, whoever starts them (run.sh, test.sh, by hand): two
# configures of one build folder at once break each other. The lock is flock's own, never the build's
# programs'.
case "$config" in
    dev|asan|tsan) ;;
    *) echo "build.sh: unknown configuration '$config' (dev, asan or tsan)" >&2; exit 2 ;;
esac
lock="$root/build/$config.lock"
if [[ ${KITMOOR_BUILD_LOCK:-} != "$lock" ]]; then
    mkdir -p "$root/build"
    probe=0
    flock -n -E 75 "$lock" true || probe=$?
    [[ $probe -ne 75 ]] || echo "build.sh: waiting for another build of build/$config to end" >&2 || true
    KITMOOR_BUILD_LOCK=$lock exec flock -o "$lock" bash "${BASH_SOURCE[0]}" "$config" "${options[@]}" \
        ${targets[@]+--target "${targets[@]}"}
fi

# The object cache lives outside the clone, so a fresh clone reuses it.
export CCACHE_DIR=${CCACHE_DIR:-/var/tmp/kitmoor-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
mkdir -p "$CCACHE_DIR"

case "$config" in
    dev)  configured=() ;;
    asan) configured=(-DKITMOOR_SANITIZE=ON -DKITMOOR_BENCH=OFF) ;;
    # ThreadSanitizer, for a developer's run of the threaded tests (README); CI does not build it.
    # cpp-httplib is compiled into it with the sanitizer, from Debian's source of the installed one.
    tsan) configured=(-DKITMOOR_TSAN=ON -DKITMOOR_BENCH=OFF
                      -DKITMOOR_HTTPLIB_HEADER_DIR="$("$root/scripts/httplib-source.sh" "$root/build/cpp-httplib")") ;;
esac

cmake -S "$root" -B "$root/build/$config" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configured[@]}" "${options[@]}" >/dev/null
build=(cmake --build "$root/build/$config" -j "$(nproc)")
[[ ${#targets[@]} -eq 0 ]] || build+=(--target "${targets[@]}")
"${build[@]}"
