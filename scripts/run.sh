#!/usr/bin/env bash
# Installs what is missing, builds the editor and starts it; arguments go to the editor. Without a
# connection of the user's own, the editor runs against the development backend on loopback, with
# settings, workspace and backend data of its own under build/dev. It builds only what it starts
# (the editor with its runtime content, and the development backend), with the options of the test
# command's developer build, so the two share the build folder and the compiler cache.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" dev -DKITMOOR_WERROR=ON --target kitmoor kitmoor-devbackend
editor="$root/build/dev/editor/kitmoor"

config=${XDG_CONFIG_HOME:-${HOME:-}/.config}
if [[ -f "$config/VokraSpyreNative/services/connection.json" ]]; then
    exec "$editor" "$@"
fi

backend="$root/build/dev/tests/devbackend/kitmoor-devbackend"
state="$root/build/dev/devbackend"
log="$root/build/dev/devbackend.log"
"$backend" --state "$state" >"$log" 2>&1 &
pid=$!
stop_backend() {
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
trap stop_backend EXIT

# The backend prints its line once both roots answer.
for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "run.sh: the development backend did not start:" >&2
        cat "$log" >&2
        exit 1
    fi
    grep -q '^kitmoor-devbackend: https://' "$log" && break
    sleep 0.1
done
if ! grep -q '^kitmoor-devbackend: https://' "$log"; then
    echo "run.sh: the development backend did not answer in 30 s; see $log" >&2
    exit 1
fi

export XDG_CONFIG_HOME="$root/build/dev/devhome/config"
export SSL_CERT_FILE="$state/tls/ca.crt"
mkdir -p "$XDG_CONFIG_HOME"
"$editor" --configure-native "$state/connection.json"
status=0
"$editor" "$@" || status=$?
exit "$status"
