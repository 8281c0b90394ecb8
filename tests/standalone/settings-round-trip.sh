#!/usr/bin/env bash
# The standalone application keeps what the user set, however it ends: the parameters are
# changed through its controls as a user changes them (xdotool: every knob dragged, the ensemble
# switch clicked), then it is ended by its close button, SIGINT, SIGTERM, or SIGKILL a few
# seconds after the change; the settings file then holds the changed values, and a new start
# brings every one back (the state it saves when ended again is the same). Then it is killed
# again and again while it saves changes: the file is always a whole one, the old or the new.
# Usage: settings-round-trip.sh PATH/TO/Tromvale PATH/TO/tromvale-settings-probe
# Exit 77: skipped (no xvfb-run, xwininfo or xdotool).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
source "${here}/../support/x11-window.sh"
source "${here}/../support/processes.sh"

if [[ "${1:-}" != "--on-display" ]]; then
    source "${here}/../support/require-tools.sh"
    require_tools xvfb-run xwininfo xdotool
    exec "${here}/../support/virtual-display.sh" bash "${BASH_SOURCE[0]}" --on-display "$@"
fi
app="$(realpath "$2")"
probe="$(realpath "$3")"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
export HOME="${work}/home"
settings="${HOME}/.config/Tromvale.settings"

# The editor's controls, in window coordinates: JUCE's frame puts the editor 1 pixel in and
# below a 26-pixel title bar. Knob i is 130 pixels wide at x = 28 + 145 i, its dial at y = 141.
editor_x=1
editor_y=27

start_app() {
    "${app}" >>"${work}/app.log" 2>&1 &
    pid=$!
    window=$(x11_wait_for_window 10 "${pid}" Tromvale 622 398 622 398 | cut -d' ' -f1)
    [[ -n "${window}" ]] || echo "the window was not shown" >>"${work}/app.log"
}

# drag DX DY X Y: a press at (X, Y) of the editor, moved by (DX, DY) in steps, and released.
drag() {
    local dx="$1" dy="$2" x="$3" y="$4" i
    xdotool mousemove --window "${window}" $((editor_x + x)) $((editor_y + y)) mousedown 1
    for i in 1 2 3 4 5 6; do
        xdotool mousemove_relative -- $((dx / 6)) $((dy / 6))
        sleep 0.05
    done
    xdotool mouseup 1
}

change_everything() {
    local i
    for i in 0 1 2 3; do
        drag 0 "$1" $((28 + 145 * i + 65)) 170
    done
    xdotool mousemove --window "${window}" $((editor_x + 38)) $((editor_y + 115)) click 1
}

end_app() {
    case "$1" in
        close) xdotool mousemove --window "${window}" 608 13 click 1 ;;
        SIGINT) kill -INT "${pid}" ;;
        SIGTERM) kill -TERM "${pid}" ;;
        SIGKILL) kill -KILL "${pid}" ;;
    esac
    reap "${pid}"
    status="${reaped_status}"
}

parameters() { "${probe}" read "${settings}" | tail -n +2 | sort; }

# The state of a first start, untouched.
start_app
end_app SIGTERM
defaults=$(parameters)
check "a first start saves every parameter" 5 "$(wc -l <<<"${defaults}")"

step=-60
for route in close SIGINT SIGTERM SIGKILL; do
    start_app
    sleep 0.5
    change_everything "${step}"
    step=$((-step))
    sleep 3
    end_app "${route}"
    [[ "${route}" == SIGKILL ]] || check "${route}: ends with status 0" 0 "${status}"
    changed=$(parameters)
    check "${route}: every parameter saved with its new value" 0 \
        "$(comm -12 <(echo "${defaults}") <(echo "${changed}") | wc -l)"
    check "${route}: the settings file is undamaged" undamaged "$("${probe}" read "${settings}" | head -n 1)"
    start_app
    sleep 1
    end_app SIGTERM
    check "${route}: every parameter comes back at the next start" "${changed}" "$(parameters)"
    defaults="${changed}"
done

# Killed while it writes: the knobs turn and the settings are saved as the application runs;
# killed at any moment, the file is a whole one.
start_app
for i in $(seq 1 12); do
    drag 0 $((i % 2 == 0 ? 40 : -40)) $((28 + 145 * (i % 4) + 65)) 170
    sleep "0.$((RANDOM % 9))"
    if ((i % 3 == 0)); then
        kill -KILL "${pid}"
        wait "${pid}" 2>/dev/null
        check "killed while saving (${i}): the file is whole" undamaged "$("${probe}" read "${settings}" | head -n 1)"
        start_app
    fi
done
end_app SIGTERM

if ((failed > 0)); then
    echo "--- application output:"
    tail -n 30 "${work}/app.log"
fi
checks_summary "settings round trip"
