#!/usr/bin/env bash
# The Windows standalone application under Wine: it starts, shows its window with the editor
# inside, and quits cleanly when asked to close (taskkill without /F sends the window WM_CLOSE,
# as its close button does). Run inside an X session, with WINEPREFIX set to a booted prefix.
#   standalone-window.sh 'C:\PATH\Tromvale.exe'
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/x11-window.sh"

app="$1"
log="$(mktemp)"
trap 'rm -f "${log}"' EXIT

wine "${app}" >"${log}" 2>&1 &
pid=$!

# The editor is a fixed 620 x 370 panel, and the window holds it below its title bar: wait (up to
# 20 s) for a viewable window called "Tromvale" of that size (the application also owns hidden
# ones). Windows are looked up afresh on every poll: the one shown first can be replaced.
window=$(x11_wait_for_window 20 "${pid}" Tromvale 620 370 640 420)
check "the window holds the 620 x 370 editor and a title bar" "yes" "$([[ -n "${window}" ]] && echo yes || echo no)"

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
