#!/bin/sh
# own-display.sh <command>...: runs the command on an X server of its own, so that a window of a
# test running beside it never takes its window's focus. Xvfb picks the free display itself.
# -noreset: a test opens its windows one after another, and one opened while the server resets
# after the last window left would be refused.
fifo=$(mktemp -u)
server=
# A wrapper stopped by a signal takes its server and fifo with it.
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -f "$fifo"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 141' PIPE
mkfifo "$fifo" || exit 1
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
server=$!
read -r display <"$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
    echo "own-display.sh: Xvfb did not start" >&2
    exit 1
fi
DISPLAY=:$display "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
# Reaped: its number may be another process's from now on.
server=
exit $status
