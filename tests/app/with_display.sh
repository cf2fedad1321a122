#!/usr/bin/env bash
# with_display.sh COMMAND [ARGS...]
#
# Runs COMMAND with DISPLAY set to a virtual X server of its own (Xvfb, 1920x1080, 24 bits) and
# stops the server afterwards. The server picks a free display number itself (-displayfd), so
# runs that start at the same moment never share one, which xvfb-run -a cannot promise. The server
# never resets: by default it does when its last client leaves, and a client connecting meanwhile
# (the program relaunched into by its update, say) is dropped with "Cannot open display".
set -uo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$fifo"' EXIT
read -r -t 30 number < "$fifo" || { echo "Xvfb did not start"; exit 1; }
DISPLAY=:$number "$@"
