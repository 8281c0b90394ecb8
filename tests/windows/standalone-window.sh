#!/usr/bin/env bash
# The Windows standalone application under Wine: it starts, shows its window with the editor
# inside, and quits cleanly when asked to close (taskkill without /F sends the window WM_CLOSE,
# as its close button does). Run inside an X session, with WINEPREFIX set to a booted prefix.
#   standalone-window.sh 'C:\PATH\Tromvale.exe'
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

app="$1"
log="$(mktemp)"
trap 'rm -f "${log}"' EXIT

wine "${app}" >"${log}" 2>&1 &
pid=$!

# The largest window called "Tromvale" (the application also owns hidden ones), looked up afresh
# on every poll: the one shown first can be replaced. The editor is a fixed 620 x 370 panel, and
# the window holds it below its title bar; wait (up to 20 s) until it has that size.
size=""
for _ in $(seq 1 200); do
    size=$(xwininfo -root -tree 2>/dev/null | grep '"Tromvale"' | grep -o ' [0-9]*x[0-9]*+' |
        tr -d ' +' | sort -t x -k1,1n -k2,2n | tail -n 1)
    width=${size%x*}
    height=${size#*x}
    ((${width:-0} >= 620 && ${height:-0} >= 370)) && break
    kill -0 "${pid}" 2>/dev/null || break
    sleep 0.1
done
width=${width:-0}
height=${height:-0}
check "the window holds the 620 x 370 editor and a title bar" "yes" \
    "$( ((width >= 620 && width <= 640 && height >= 370 && height <= 420)) && echo yes || echo "no: ${size:-none}")"

sleep 0.5
wine taskkill /IM "$(basename "${app//\\//}")" >/dev/null 2>&1
for _ in $(seq 1 100); do
    kill -0 "${pid}" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "${pid}" 2>/dev/null; then
    check "the application quits within 10 s of being closed" "yes" "no"
    kill -KILL "${pid}"
fi
wait "${pid}"
check "the application exits with status 0" "0" "$?"

if [[ ${failed} -ne 0 ]]; then
    echo "--- application output:"
    tr -d '\r' <"${log}"
fi
checks_summary "standalone application"
