#!/usr/bin/env bash
# Runs a command under a virtual X server of its own (xvfb-run -a), 1280 x 1024 in 24 bits:
#   virtual-display.sh COMMAND [ARGUMENTS...]
# The server does not reset. By default an X server resets whenever its last client disconnects
# and refuses the connections that arrive meanwhile: with short-lived clients (xwininfo polling
# for a window, one Wine program after another), a program that connects at that moment cannot
# open the display (how often, measured, is in docs/performance.md); without resets none is
# refused.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
