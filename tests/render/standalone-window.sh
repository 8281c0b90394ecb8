#!/usr/bin/env bash
# The standalone application starts under a virtual display, shows its window with the editor
# inside, and quits cleanly on SIGINT (JUCE's Linux message loop turns it into quit()). There is
# no sound card here: the application must start without an audio device (JUCE's standalone
# holder ignores the error when no device opens and runs with none).
# Usage: standalone-window.sh PATH/TO/Tromvale   (exit 77: skipped, no xvfb-run or xwininfo)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/x11-window.sh"

# The editor is a fixed 620 x 370 panel. JUCE's standalone window draws its own frame around
# it: a 1-pixel border and a 26-pixel title bar (there is no window manager under Xvfb).
window_width=$((620 + 2 * 1))
window_height=$((370 + 2 * 1 + 26))

exit_meaning() {
    if (($1 > 128)); then
        echo "killed by signal $(kill -l "$(($1 - 128))")"
    else
        echo "exited"
    fi
}

# Runs on the virtual display: APP LOG
on_display() {
    local app="$1" log="$2"

    "${app}" >"${log}" 2>&1 &
    local pid=$!
    trap 'kill -KILL "${pid}" 2>/dev/null || true' EXIT

    # The window is looked for afresh on every poll (the application replaces its first window),
    # until one shows at exactly the editor's size in its frame.
    local window code=0
    window=$(x11_wait_for_window 30 "${pid}" Tromvale "${window_width}" "${window_height}" \
        "${window_width}" "${window_height}") || code=$?
    if ((code == 2)); then
        code=0
        wait "${pid}" || code=$?
        echo "the application ended with exit code ${code} ($(exit_meaning "${code}"))"
        exit 1
    elif ((code != 0)); then
        exit 1
    fi
    echo "window: ${window}"

    kill -INT "${pid}"
    local deadline=$((SECONDS + 20))
    while kill -0 "${pid}" 2>/dev/null && ((SECONDS < deadline)); do
        sleep 0.1
    done
    if kill -0 "${pid}" 2>/dev/null; then
        echo "the application did not quit within 20 s of SIGINT"
        exit 1
    fi
    wait "${pid}" || code=$?
    trap - EXIT
    if ((code != 0)); then
        echo "the application exited with ${code} ($(exit_meaning "${code}")) after SIGINT"
        exit 1
    fi
}

if [[ "${1:-}" == "--on-display" ]]; then
    on_display "$2" "$3"
    exit 0
fi

app="$(realpath "$1")"
source "${here}/../support/require-tools.sh"
require_tools xvfb-run xwininfo

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# The application keeps its device settings under $HOME/.config: keep them out of the real one.
code=0
HOME="${work}" "${here}/../support/virtual-display.sh" bash "${BASH_SOURCE[0]}" --on-display "${app}" \
    "${work}/app.log" || code=$?

if ((code != 0)); then
    echo "--- application output:"
    cat "${work}/app.log"
fi
exit "${code}"
