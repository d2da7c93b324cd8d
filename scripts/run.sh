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
(umask 077 && mkdir -p "$state")

# Finding the backend that serves the folder, or starting one, ends by then, with a line that says
# why when no backend answers.
deadline=$((SECONDS + 40))

# The process that holds an exclusive flock of the file, when the kernel's lock table names it.
holder() {
    local dev inode
    read -r dev inode < <(stat -L -c '%d %i' "$1" 2>/dev/null) || return 0
    local major=$((((dev >> 8) & 0xfff) | ((dev >> 32) & ~0xfff))) minor=$(((dev & 0xff) | ((dev >> 12) & ~0xff)))
    awk -v id="$(printf '%02x:%02x:%d' "$major" "$minor" "$inode")" \
        '$2 == "FLOCK" && $4 == "WRITE" && $6 == id && $5 > 0 { print $5; exit }' /proc/locks 2>/dev/null || true
}

# Ends the run with a line on the backend holding the folder that does not do its part.
stuck() {
    local pid
    pid=$(holder "$1")
    if [[ -n $pid ]]; then
        echo "run.sh: the development backend holding $state (process $pid) $2. End it with 'kill $pid'" \
             "('kill -KILL $pid' if it is stopped or does not end), then run scripts/run.sh again." >&2
    else
        echo "run.sh: the development backend holding $state $2. End that kitmoor-devbackend process," \
             "then run scripts/run.sh again." >&2
    fi
    exit 1
}

# Every run holds a shared flock of runs.lock while it uses the backend; the backend a run started
# stops once none does, and holds the lock alone until it has let go of the folder, so a run that
# waits here then finds the folder free. A backend that hangs while it stops is waited for only
# until the deadline.
exec {runs}>>"$state/runs.lock"
waited=0
flock -s -w $((deadline - SECONDS)) -E 75 "$runs" || waited=$?
[[ $waited -ne 75 ]] || stuck "$state/runs.lock" "is stopping and does not end"
[[ $waited -eq 0 ]] || exit "$waited"

# Only this shell holds the lock: bash keeps a descriptor it closes for a group of commands open
# with close-on-exec, so none of the programs below inherits it (the backend would wait on itself,
# and a program outliving the run would keep the backend up).
{
    # A backend serving the folder holds the flock of its server.lock for as long as it runs (a pid
    # file would outlive a killed one); a probe that finds the lock free holds it only for an instant.
    serving() {
        [[ -e "$state/server.lock" ]] || return 1
        local status=0
        flock -n -E 75 "$state/server.lock" true 2>/dev/null || status=$?
        [[ $status -eq 75 ]]
    }

    # The editor's line for a connection that failed or was cut (a handshake broken off by a
    # backend that ended under it too), as libcurl words it.
    unconnected='^NATIVE_SERVICE_ERROR: HTTP request failed: .*(Failed to connect|Couldn.t connect|'
    unconnected+='Connection refused|Connection reset|Empty reply|timed out|SSL_ERROR_SYSCALL|'
    unconnected+='unexpected eof while reading|Recv failure|Send failure)'

    # Installs the connection of the backend serving the folder, which checks that it answers; one
    # that holds the lock but is still starting gets until the deadline, and no check waits longer.
    # Only a check that timed out or got no connection is tried again: any other failure lasts (an
    # unwritable settings folder, a refusal) and ends the run with the editor's line. 3 when the
    # backend ended meanwhile.
    use_serving() {
        local status out= left
        while :; do
            left=$((deadline - SECONDS))
            ((left > 0)) || break
            status=0
            out=$(timeout -k 5 "$left" "$editor" --configure-native "$state/connection.json" 2>&1 >/dev/null) ||
                status=$?
            [[ $status -eq 0 ]] && return 0
            if [[ $status -ne 124 && $status -ne 137 ]] && ! grep -Eq "$unconnected" <<<"$out"; then
                echo "run.sh: the editor could not use the development backend of $state:" >&2
                echo "$out" >&2
                exit 1
            fi
            serving || return 3
            sleep 0.5
        done
        # A check killed by the time-out met a backend that took the connection and never answered;
        # one that ended by itself said why.
        [[ -z $out ]] || echo "$out" >&2
        stuck "$state/server.lock" "does not answer"
    }

    # Starts a backend on the folder that serves while runs hold runs.lock, in a session of its own
    # so that the terminal's Ctrl+C or hang-up reaches the runs, never the backend others may use.
    # 2 when another start took the folder meanwhile.
    start_backend() {
        # Its log takes the usual name once it serves, so a start that loses the folder to another
        # one never truncates that one's log; each start's name is its own, as two may run at once.
        local starting pid
        starting=$(mktemp "$log.starting.XXXXXX")
        setsid -w "$backend" --state "$state" --while-locked "$state/runs.lock" </dev/null >"$starting" 2>&1 &
        pid=$!
        # The backend prints its line once both roots answer.
        while ((SECONDS < deadline)); do
            if ! kill -0 "$pid" 2>/dev/null; then
                wait "$pid" 2>/dev/null || true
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
        kill -KILL "$pid" 2>/dev/null || true
        echo "run.sh: the development backend this run started did not serve in time; see $starting" >&2
        exit 1
    }

    # One already serving the folder (another run's, or one started by hand) is used and left
    # running. A start that finds the lock taken while no backend holds it lost to another run's
    # probe, and starts again; so does a run whose backend ended before it answered.
    ready=0
    for _ in 1 2 3 4 5; do
        if ! serving; then
            lost=0
            start_backend || lost=$?
            [[ $lost -eq 0 ]] || continue
        fi
        gone=0
        use_serving || gone=$?
        if [[ $gone -eq 0 ]]; then
            ready=1
            break
        fi
    done
    if [[ $ready -eq 0 ]]; then
        echo "run.sh: no development backend kept serving $state; see $log" >&2
        exit 1
    fi
    # The editor runs beside the shell, which passes a TERM, HUP or INT sent to it alone on to the
    # editor, so no editor outlives its run (and the backend it uses). It keeps the run's input, and
    # Ctrl+C reaches it as a foreground program's, which a program started with & would ignore.
    editor_pid=
    for signal in TERM HUP INT; do
        trap 'if [[ -n $editor_pid ]]; then kill -s '"$signal"' "$editor_pid" 2>/dev/null || true; else exit 1; fi' \
             "$signal"
    done
    env --default-signal=INT,QUIT "$editor" "$@" <&0 &
    editor_pid=$!
    # wait returns early when a trapped signal arrives; the editor's status is the one it ends with.
    while kill -0 "$editor_pid" 2>/dev/null; do
        wait "$editor_pid" || true
    done
    status=0
    wait "$editor_pid" || status=$?
    exit "$status"
} {runs}>&-
