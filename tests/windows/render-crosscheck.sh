#!/usr/bin/env bash
# The Windows renderer against the Linux one. Every row of the table is rendered by the Linux
# tromvale-render through the Linux module and by tromvale-render.exe under Wine through the
# Windows module (named by its bundle folder, as users name it), with the same options, and the
# two renders are compared sample by sample (tromvale-compare-renders): the same rate, channels and
# length, and no sample more than 1e-6 apart. The Windows renderer also refuses an LV2 bundle,
# saying why. Run inside an X session, with WINEPREFIX set to a booted prefix.
#   render-crosscheck.sh LINUX_RENDER LINUX_VST3 LINUX_LV2 COMPARE WINDOWS_RENDER.exe WINDOWS_VST3 WORK ROW...
# A row is a name and the renderer's options, separated by spaces: "pedal --midi FILE --block 64".
# Paths are this machine's; the Windows program gets them through Wine's drive Z:. The renders
# and each program's output stay in WORK.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

linux_render="$1"
linux_vst3="$2"
linux_lv2="$3"
compare="$4"
windows_render="$5"
windows_vst3="$6"
work="$7"
shift 7
tolerance=1e-6
rm -rf "${work}"
mkdir -p "${work}"

# The arguments, each absolute path on Wine's drive Z:.
on_drive_z() {
    local argument
    for argument in "$@"; do
        if [[ "${argument}" == /* ]]; then
            printf 'Z:%s\n' "${argument}"
        else
            printf '%s\n' "${argument}"
        fi
    done
}

# ran NAME LOG STATUS: a check that a render succeeded, with its output on failure.
ran() {
    check "$1" 0 "$3"
    [[ "$3" -eq 0 ]] || tr -d '\r' <"$2" | tail -n 20
}

for row in "$@"; do
    read -r -a words <<<"${row}"
    name="${words[0]}"
    options=("${words[@]:1}")
    mapfile -t windows_options < <(on_drive_z "${options[@]}")

    "${linux_render}" --plugin "${linux_vst3}" "${options[@]}" -o "${work}/${name}.linux.wav" \
        >"${work}/${name}.linux.log" 2>&1
    ran "${name}: the Linux render" "${work}/${name}.linux.log" "$?"
    wine "${windows_render}" --plugin "Z:${windows_vst3}" "${windows_options[@]}" -o "Z:${work}/${name}.windows.wav" \
        >"${work}/${name}.windows.log" 2>&1
    ran "${name}: the Windows render" "${work}/${name}.windows.log" "$?"

    result=$("${compare}" "${work}/${name}.linux.wav" "${work}/${name}.windows.wav" "${tolerance}")
    status=$?
    echo "  ${name}: ${result}"
    check "${name}: the Windows render is the Linux render within ${tolerance}" 0 "${status}"
done

wine "${windows_render}" --plugin "Z:${linux_lv2}" -o "Z:${work}/lv2.wav" >"${work}/lv2.log" 2>&1
check "an LV2 bundle is refused" 1 "$?"
check "saying that LV2 is not hosted on Windows" \
    "tromvale-render: LV2 is a Linux plug-in format, which this build does not host (it plays VST3 modules): Z:${linux_lv2//\//\\}" \
    "$(tr -d '\r' <"${work}/lv2.log")"
check "and writing nothing" "no" "$([[ -e "${work}/lv2.wav" ]] && echo yes || echo no)"

checks_summary "Windows renderer"
