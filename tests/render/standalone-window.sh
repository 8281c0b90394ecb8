#!/usr/bin/env bash
# The standalone application starts under a virtual display, shows its window with the editor
# inside, and quits cleanly on SIGINT (JUCE's Linux message loop turns it into quit()). There is
# no sound card here: the application must start without an audio device (JUCE's standalone
# holder ignores the error when no device opens and runs with none).
# Usage: standalone-window.sh PATH/TO/Tromvale   (exit 77: skipped, no xvfb-run or xwininfo)
set -uo pipefail
app="$(realpath "$1")"

source "$(dirname "${BASH_SOURCE[0]}")/../support/require-tools.sh"
require_tools xvfb-run xwininfo

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# The application keeps its device settings under $HOME/.config: keep them out of the real one.
HOME="${work}" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    app="$1"
    log="$2"
    "${app}" >"${log}" 2>&1 &
    pid=$!

    window=""
    for _ in $(seq 1 100); do
        window=$(xwininfo -root -tree 2>/dev/null | grep "\"Tromvale\"" | head -n 1)
        [[ -n "${window}" ]] && break
        kill -0 "${pid}" 2>/dev/null || { echo "the application exited before showing its window"; exit 1; }
        sleep 0.1
    done

    if [[ -z "${window}" ]]; then
        echo "no Tromvale window after 10 s"
        kill -KILL "${pid}"
        exit 1
    fi
    echo "window: ${window}"

    # The editor is a fixed 620 x 370 panel; the window holds it below its title bar. The window
    # can appear at a default size before it takes the editor'"'"'s, so wait for that (up to 10 s).
    id=$(awk "{print \$1}" <<<"${window}")
    for _ in $(seq 1 100); do
        size=$(xwininfo -id "${id}" | awk "/Width:/ {w=\$2} /Height:/ {h=\$2} END {print w, h}")
        read -r width height <<<"${size}"
        (( width >= 620 && height >= 370 )) && break
        sleep 0.1
    done
    if (( width < 620 || height < 370 )); then
        echo "window ${width} x ${height} is too small to hold the editor"
        kill -KILL "${pid}"
        exit 1
    fi

    sleep 0.5
    kill -INT "${pid}"
    for _ in $(seq 1 100); do
        kill -0 "${pid}" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "${pid}" 2>/dev/null; then
        echo "the application did not quit within 10 s of SIGINT"
        kill -KILL "${pid}"
        exit 1
    fi
    wait "${pid}"
    code=$?
    [[ ${code} -eq 0 ]] || { echo "the application exited with ${code}"; exit 1; }
' bash "${app}" "${work}/app.log"
code=$?

if [[ ${code} -ne 0 ]]; then
    echo "--- application output:"
    cat "${work}/app.log"
fi
exit "${code}"
