#!/usr/bin/env bash
# The standalone application worked with the keyboard alone (xdotool, under a virtual display):
# its window activated, Tab moves from the Options button through the switch and the knobs, each
# followed by its value box; Up five times on "Attack (ms)" turns it, and the text that its value
# box opens with (copied to the clipboard) is the value saved in the settings file; Shift+Tab goes
# back to the switch, and Space turns it on. Nothing else changes. (The notes that the computer
# keyboard plays on the focused on-screen keyboard are heard in the JACK test.)
# Usage: keyboard-operation.sh PATH/TO/Tromvale PATH/TO/tromvale-settings-probe
# Exit 77: skipped (no xvfb-run, xwininfo, xdotool or xclip).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
source "${here}/../support/x11-window.sh"
source "${here}/../support/processes.sh"

if [[ "${1:-}" != "--on-display" ]]; then
    source "${here}/../support/require-tools.sh"
    require_tools xvfb-run xwininfo xdotool xclip
    exec "${here}/../support/virtual-display.sh" bash "${BASH_SOURCE[0]}" --on-display "$@"
fi
app="$(realpath "$2")"
probe="$(realpath "$3")"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
export HOME="${work}/home"
settings="${HOME}/.config/Tromvale.settings"

# keys KEY [TIMES]: presses a key (xdotool's name for it) on the focused window, TIMES times.
keys() {
    local i
    for ((i = 0; i < ${2:-1}; ++i)); do
        xdotool key "$1"
        sleep 0.1
    done
}

parameters() { "${probe}" read "${settings}" | tail -n +2 | sort; }
parameter() { parameters | awk -v id="$1" '$1 == id {print $2}'; }

"${app}" >"${work}/app.log" 2>&1 &
pid=$!
window=$(x11_wait_for_window 10 "${pid}" Tromvale 622 398 622 398 | cut -d' ' -f1)
check "the window is shown" yes "$([[ -n "${window}" ]] && echo yes || echo no)"
if [[ -z "${window}" ]]; then
    checks_summary "keyboard operation"
    exit 1
fi

# Activated, the window gives the focus to its first control, the Options button.
sleep 0.5
xdotool windowfocus --sync "${window}"
sleep 0.3

# Tab: the switch, "Brilliance", its value box, "Attack (ms)".
keys Tab 4
keys Up 5
# Tab opens the value box for typing with its text selected: Ctrl+C copies it.
keys Tab
keys ctrl+c
box=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
keys Escape

# Shift+Tab: "Attack (ms)", Brilliance's value box, "Brilliance", the switch; Space turns it on.
keys shift+Tab 4
keys space

# The application saves half a second after the last change.
sleep 1.5
check "Up five times turns Attack from 24 ms to 29 ms" 29 "${box}"
check "the value box shows the saved setting" 1 \
    "$(awk -v box="${box}" -v saved="$(parameter attack)" 'BEGIN {print (box != "" && box + 0 == saved + 0) ? 1 : 0}')"
check "Space turns the switch on" 1 "$(parameter ensemble | cut -d. -f1)"
check "nothing else changes" "brightness 0.5999999642372131 level -12.0 release 150.0" \
    "$(parameters | grep -v -e '^attack ' -e '^ensemble ' | tr '\n' ' ' | sed 's/ $//')"

kill -TERM "${pid}"
reap "${pid}"
check "the application ends with status 0" 0 "${reaped_status}"

if ((failed > 0)); then
    echo "--- application output:"
    tail -n 30 "${work}/app.log"
fi
checks_summary "keyboard operation"
