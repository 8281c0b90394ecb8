#!/usr/bin/env bash
# Makes a fresh Wine prefix for the tests at $WINEPREFIX, on the X display the tests run on:
#   WINEPREFIX=DIR wine-prefix.sh
# - a crash prints its backtrace instead of waiting on a dialog;
# - Wine places its windows itself. A virtual display has no window manager, and Wine leaves a
#   managed window's state to one: it waits up to 2 s for the window manager to confirm each
#   window it hides ("wait_for_withdrawn_state ... wait timed out"). The standalone application
#   hides five windows as it quits, which then takes longer than its test allows (times in
#   docs/performance.md); with unmanaged windows it quits at once.
# A step that fails says which, with Wine's output, rather than failing the tests silently.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix to make}"

quietly() {
    local output
    if ! output=$("$@" 2>&1); then
        echo "wine-prefix.sh: '$*' failed in ${WINEPREFIX}:" >&2
        echo "${output}" | tr -d '\r' | tail -n 20 >&2
        return 1
    fi
}

rm -rf "${WINEPREFIX}"
quietly wineboot -i
quietly wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
quietly wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
