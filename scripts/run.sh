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
export XDG_CONFIG_HOME="$root/build/dev/devhome/config"
export SSL_CERT_FILE="$state/tls/ca.crt"
mkdir -p "$XDG_CONFIG_HOME"

# A backend serving the folder holds the flock of its server.lock for as long as it runs (a pid
# file would outlive a killed one); a probe that finds the lock free holds it only for an instant.
serving() {
    [[ -e "$state/server.lock" ]] || return 1
    local status=0
    flock -n -E 75 "$state/server.lock" true 2>/dev/null || status=$?
    [[ $status -eq 75 ]]
}

# Installs the connection of the backend serving the folder, which checks that it answers; one
# that holds the lock but is still starting gets 30 s, and no check waits longer than what is left.
use_serving() {
    local deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        if timeout $((deadline - SECONDS + 1)) "$editor" --configure-native "$state/connection.json" >/dev/null 2>&1; then
            return 0
        fi
        serving || break
        sleep 0.5
    done
    # Once more, to say why.
    timeout 10 "$editor" --configure-native "$state/connection.json" >/dev/null
}

pid=
start_backend() {
    # Its log takes the usual name once it serves, so a start that loses the folder to another
    # one never truncates that one's log; each start's name is its own, as two may run at once.
    local starting
    starting=$(mktemp "$log.starting.XXXXXX")
    "$backend" --state "$state" >"$starting" 2>&1 &
    pid=$!
    trap stop_backend EXIT
    # The backend prints its line once both roots answer.
    local deadline=$((SECONDS + 30))
    while ((SECONDS < deadline)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
            pid=
            # Another run started one on the folder meanwhile, or probed its lock at that instant.
            if grep -q 'Otro kitmoor-devbackend ya usa la carpeta de estado' "$starting"; then
                rm -f "$starting"
                return 2
            fi
            echo "run.sh: the development backend did not start:" >&2
            cat "$starting" >&2
            rm -f "$starting"
            exit 1
        fi
        if grep -q '^kitmoor-devbackend: https://' "$starting"; then
            mv -f "$starting" "$log"
            return 0
        fi
        sleep 0.1
    done
    echo "run.sh: the development backend did not answer in 30 s; see $starting" >&2
    exit 1
}
stop_backend() {
    [[ -n "$pid" ]] || return 0
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# One already serving the folder (another run's, or one started by hand) is used and left running.
# A start that finds the lock taken while no backend holds it lost to another run's probe, and
# starts again.
started=0
for _ in 1 2 3 4 5; do
    serving && break
    lost=0
    start_backend || lost=$?
    if [[ $lost -eq 0 ]]; then
        started=1
        break
    fi
done
if [[ $started -eq 1 ]]; then
    "$editor" --configure-native "$state/connection.json" >/dev/null
else
    use_serving
fi
status=0
"$editor" "$@" || status=$?
exit "$status"
