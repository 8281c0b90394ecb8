#!/usr/bin/env bash
# The standalone application started on every settings file of the hostile table
# (settings-cases.sh), as a user starts it: a fresh home folder (on Linux) or a fresh Wine prefix's
# application data (the Windows build), the damaged file in place, the application under a
# virtual display. Every case: its window is shown within 5 s, it is still running 2 s later, it
# ends with status 0 when asked to (SIGTERM on Linux; under Wine, taskkill's WM_CLOSE), and
#   - a damaged file is kept byte for byte as Tromvale.settings.damaged, one line on stderr says
#     so, and the file left in its place is sound;
#   - a sound file is not kept and nothing is said.
# Usage: hostile-settings.sh PATH/TO/Tromvale PATH/TO/tromvale-settings-probe [CASE...]
#        hostile-settings.sh --wine 'C:\PATH\Tromvale.exe' PATH/TO/tromvale-settings-probe [CASE...]
#            (run inside an X session, with WINEPREFIX set to a booted prefix)
#        hostile-settings.sh --write-cases DIR PATH/TO/tromvale-settings-probe
#            (writes every case's file into DIR, the settings fuzzer's seeds)
# Exit 77: skipped (no xvfb-run or xwininfo).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
source "${here}/../support/x11-window.sh"
source "${here}/settings-cases.sh"

wine=no
if [[ "${1:-}" == "--wine" ]]; then
    wine=yes
    shift
fi

if [[ "${1:-}" == "--write-cases" ]]; then
    probe="$(realpath "$3")"
    mkdir -p "$2"
    for row in "${settings_table[@]}"; do
        read -r name _ <<<"${row}"
        settings_case "${name}" >"$2/${name}"
    done
    exit 0
fi

if [[ "${wine}" == no && "${1:-}" != "--on-display" ]]; then
    source "${here}/../support/require-tools.sh"
    require_tools xvfb-run xwininfo
    exec "${here}/../support/virtual-display.sh" bash "${BASH_SOURCE[0]}" --on-display "$@"
fi
[[ "${1:-}" == "--on-display" ]] && shift

app="$1"
probe="$(realpath "$2")"
shift 2
cases=("$@")
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

if [[ "${wine}" == yes ]]; then
    # %APPDATA%\Tromvale of the prefix's one user.
    user_dir=$(find "${WINEPREFIX}/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
    settings_dir="${user_dir}/AppData/Roaming/Tromvale"
    # The window's size with Wine's frame, as tests/windows/standalone-window.sh has it.
    size=(620 370 640 420)
else
    app="$(realpath "${app}")"
    # The editor (620 x 370) in JUCE's own frame: a 1-pixel border and a 26-pixel title bar.
    size=(622 398 622 398)
fi

run_case() {
    local name="$1" expected="$2"
    local home="${work}/${name}"
    local dir="${settings_dir:-${home}/.config}"
    local file="${dir}/Tromvale.settings" log="${work}/${name}.log"
    rm -rf "${dir}"
    mkdir -p "${dir}"
    settings_case "${name}" >"${file}"
    cp "${file}" "${work}/${name}.original"

    local pid
    if [[ "${wine}" == yes ]]; then
        wine "${app}" >"${log}" 2>&1 &
    else
        HOME="${home}" "${app}" >"${log}" 2>&1 &
    fi
    pid=$!

    local window="" start=${SECONDS}
    window=$(x11_wait_for_window 5 "${pid}" Tromvale "${size[@]}" 2>>"${log}")
    check "${name}: the window is shown within 5 s" yes "$([[ -n "${window}" ]] && echo yes || echo no)"
    sleep 2
    check "${name}: still running" yes "$(kill -0 "${pid}" 2>/dev/null && echo yes || echo no)"

    if [[ "${wine}" == yes ]]; then
        wine taskkill /IM "$(basename "${app//\\//}")" >/dev/null 2>&1
    else
        kill -TERM "${pid}" 2>/dev/null
    fi
    local waited=0
    while kill -0 "${pid}" 2>/dev/null && ((waited < 100)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -KILL "${pid}" 2>/dev/null
    local status=0
    wait "${pid}" || status=$?
    check "${name}: ends with status 0 when asked to" 0 "${status}"

    local said kept sound
    said=$(grep -c "could not all be read" "${log}")
    kept=$(cmp -s "${work}/${name}.original" "${file}.damaged" && echo kept || echo "not kept")
    sound=$("${probe}" read "${file}" | head -n 1)
    if [[ "${expected}" == kept ]]; then
        check "${name}: the damaged file is kept beside the new one" kept "${kept}"
        check "${name}: it is said once" 1 "${said}"
    else
        check "${name}: nothing is kept" no "$([[ -e "${file}.damaged" ]] && echo yes || echo no)"
        check "${name}: nothing is said" 0 "${said}"
    fi
    check "${name}: the file left is sound" sound "${sound}"
    if ((failed > 0)) && [[ ! -e "${work}/shown" ]]; then
        touch "${work}/shown"
        echo "--- ${name}: application output:"
        tr -d '\r' <"${log}" | tail -n 20
    fi
    echo "    (${name}: $((SECONDS - start)) s)"
}

for row in "${settings_table[@]}"; do
    read -r name expected <<<"${row}"
    if ((${#cases[@]} == 0)) || [[ " ${cases[*]} " == *" ${name} "* ]]; then
        run_case "${name}" "${expected}"
    fi
done
checks_summary "hostile settings"
