#!/usr/bin/env bash
# The standalone application started on every settings file of the hostile table
# (settings-cases.sh), as a user starts it: a fresh home folder (on Linux) or a fresh Wine prefix's
# application data (the Windows build), the damaged file in place, the application under a
# virtual display. Every case: its window is shown within 5 s, it is still running 2 s later, it
# ends with status 0 when asked to (SIGTERM on Linux; under Wine, taskkill's WM_CLOSE), and
#   - a damaged file is kept byte for byte as Tromvale.settings.damaged, one line on stderr says
#     so, and the file left in its place is undamaged;
#   - an undamaged file is not kept and nothing is said.
# Usage: hostile-settings.sh [--slots N] PATH/TO/Tromvale PATH/TO/tromvale-settings-probe [CASE...]
#        hostile-settings.sh [--slots N] --wine 'C:\PATH\Tromvale.exe' PATH/TO/tromvale-settings-probe [CASE...]
#            (run inside an X session, with WINEPREFIX set to a booted prefix that no program is
#            running in)
#        N cases run at a time (default 3).
#        hostile-settings.sh --write-cases DIR PATH/TO/tromvale-settings-probe
#            (writes every case's file into DIR, the settings fuzzer's seeds)
# Exit 77: skipped (no xvfb-run, xwininfo or xprop).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
source "${here}/../support/x11-window.sh"
source "${here}/../support/processes.sh"
source "${here}/settings-cases.sh"

wine=no
slot_count=3
if [[ "${1:-}" == "--slots" ]]; then
    slot_count="$2"
    shift 2
fi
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
    require_tools xvfb-run xwininfo xprop
    exec "${here}/../support/virtual-display.sh" bash "${BASH_SOURCE[0]}" --slots "${slot_count}" --on-display "$@"
fi
[[ "${1:-}" == "--on-display" ]] && shift

app="$1"
probe="$(realpath "$2")"
shift 2
cases=("$@")
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

if [[ "${wine}" == yes ]]; then
    # The window's size with Wine's frame, as tests/windows/standalone-window.sh has it.
    size=(620 370 640 420)
else
    app="$(realpath "${app}")"
    # The editor (620 x 370) in JUCE's own frame: a 1-pixel border and a 26-pixel title bar.
    size=(622 398 622 398)
fi

# run_case NAME EXPECTED [WINE_PREFIX]: one case, its checks printed; the counts of its checks
# are left in ${work}/NAME.counts.
run_case() {
    local name="$1" expected="$2" prefix="${3:-}"
    local home="${work}/${name}" dir
    if [[ "${wine}" == yes ]]; then
        # %APPDATA%\Tromvale of the prefix's one user.
        dir="$(find "${prefix}/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)"
        dir="${dir}/AppData/Roaming/Tromvale"
    else
        dir="${home}/.config"
    fi
    local file="${dir}/Tromvale.settings" log="${work}/${name}.log"
    rm -rf "${dir}"
    mkdir -p "${dir}"
    settings_case "${name}" >"${file}"
    cp "${file}" "${work}/${name}.original"

    local pid start=${EPOCHREALTIME}
    if [[ "${wine}" == yes ]]; then
        WINEPREFIX="${prefix}" wine "${app}" >"${log}" 2>&1 &
    else
        HOME="${home}" "${app}" >"${log}" 2>&1 &
    fi
    pid=$!

    # Other cases' applications share the display: the window looked for is this one's.
    local window="" shown
    window=$(x11_wait_for_window --owned 5 "${pid}" Tromvale "${size[@]}" 2>>"${log}")
    shown=$(awk -v a="${start}" -v b="${EPOCHREALTIME}" 'BEGIN {printf "%.1f", b - a}')
    check "${name}: the window is shown within 5 s" yes "$([[ -n "${window}" ]] && echo yes || echo no)"
    sleep 2
    check "${name}: still running" yes "$(kill -0 "${pid}" 2>/dev/null && echo yes || echo no)"

    if [[ "${wine}" == yes ]]; then
        WINEPREFIX="${prefix}" wine taskkill /IM "$(basename "${app//\\//}")" >/dev/null 2>&1
    else
        kill -TERM "${pid}" 2>/dev/null
    fi
    reap "${pid}"
    check "${name}: ends with status 0 when asked to" 0 "${reaped_status}"

    local said kept verdict
    said=$(grep -c "could not all be read" "${log}")
    kept=$(cmp -s "${work}/${name}.original" "${file}.damaged" && echo kept || echo "not kept")
    verdict=$("${probe}" read "${file}" | head -n 1)
    if [[ "${expected}" == kept ]]; then
        check "${name}: the damaged file is kept beside the new one" kept "${kept}"
        check "${name}: it is said once" 1 "${said}"
    else
        check "${name}: nothing is kept" no "$([[ -e "${file}.damaged" ]] && echo yes || echo no)"
        check "${name}: nothing is said" 0 "${said}"
    fi
    check "${name}: the file left is undamaged" undamaged "${verdict}"
    if ((failed > 0)); then
        echo "--- ${name}: application output:"
        tr -d '\r' <"${log}" | tail -n 20
    fi
    echo "    (${name}: window shown after ${shown} s, $((${EPOCHREALTIME%.*} - ${start%.*})) s in all)"
    echo "${passed} ${failed}" >"${work}/${name}.counts"
}

selected=()
for row in "${settings_table[@]}"; do
    read -r name _ <<<"${row}"
    if ((${#cases[@]} == 0)) || [[ " ${cases[*]} " == *" ${name} "* ]]; then
        selected+=("${row}")
    fi
done

# The cases run in slots side by side, on one display: each case's application waits out its
# seconds on its own, and a slot runs its share of the table one case after another. Under Wine a
# slot has a prefix of its own, since the settings file's place is the prefix's: the first slot's
# is the prefix given, and the others' are copies of it made before any program runs in it.
slots=$((${#selected[@]} < slot_count ? ${#selected[@]} : slot_count))
prefixes=()
if [[ "${wine}" == yes ]]; then
    prefixes=("${WINEPREFIX}")
    for ((slot = 1; slot < slots; ++slot)); do
        cp -a "${WINEPREFIX}" "${work}/prefix-${slot}"
        prefixes+=("${work}/prefix-${slot}")
    done
fi

run_slot() {
    local slot="$1" i name expected
    for ((i = slot; i < ${#selected[@]}; i += slots)); do
        read -r name expected <<<"${selected[i]}"
        passed=0 failed=0
        run_case "${name}" "${expected}" "${prefixes[slot]:-}" >"${work}/${name}.out"
    done
    # The prefix's programs, and its Wine server, end before the display does.
    [[ "${wine}" == no ]] || WINEPREFIX="${prefixes[slot]}" wineserver -w
}

for ((slot = 0; slot < slots; ++slot)); do
    run_slot "${slot}" &
done
wait

# Every case's checks in the table's order; the application's output of the first case that
# failed.
passed=0 failed=0
shown_output=no
for row in "${selected[@]}"; do
    read -r name _ <<<"${row}"
    read -r case_passed case_failed <"${work}/${name}.counts" 2>/dev/null || case_passed=0 case_failed=1
    if ((case_failed > 0)) && [[ "${shown_output}" == no ]]; then
        shown_output=yes
        cat "${work}/${name}.out"
    else
        sed '/^--- .*: application output:$/,/^    (/{/^    (/!d}' "${work}/${name}.out"
    fi
    passed=$((passed + case_passed))
    failed=$((failed + case_failed))
done
checks_summary "hostile settings"
