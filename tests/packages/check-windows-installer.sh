#!/usr/bin/env bash
# The Windows installer as a user runs it, under Wine in a fresh prefix and one virtual display:
#   - a silent install (/S) adds exactly the bundle in C:\Program Files\Common Files\VST3, the
#     application and its documents in C:\Program Files\Tromvale, the uninstaller and the
#     Start-menu entry, with the same module and application as the zip, and registers the
#     uninstaller under the Uninstall key;
#   - the Windows host tests pass on the installed module;
#   - the installed renderer, run from another folder, plays the demo through the installed module
#     with the Linux renderer's samples (within 1e-6);
#   - the installed application shows its window and quits (tests/windows/standalone-window.sh);
#   - the silent uninstaller removes every file and folder the installer added, and its key;
#   - then the zip's renderer plays the demo through the module beside it, as from the zip's folder.
#   check-windows-installer.sh SETUP.exe ZIP TESTS.exe WINEPREFIX LINUX_RENDER COMPARE
# LINUX_RENDER is the Linux tromvale-render, with its build's module; COMPARE the Linux build's
# tromvale-compare-renders.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ -z "${TROMVALE_INSTALLER_DISPLAY:-}" ]]; then
    # Everything under one X server: JUCE's windowing fails when the Wine server was started
    # without a display.
    TROMVALE_INSTALLER_DISPLAY=1 exec timeout 900 "${here}/../support/virtual-display.sh" "$0" "$@"
fi
source "${here}/../support/checks.sh"

setup="$(realpath "$1")"
zip="$(realpath "$2")"
tests_exe="$3"
export WINEPREFIX="$4"
linux_render="$5"
compare="$6"
export WINEDEBUG=-all
# No Mono or Gecko prompts, and no desktop entries in the real home for the Start-menu entry.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
"${here}/../support/wine-prefix.sh"

drive_c="${WINEPREFIX}/drive_c"
work="$(mktemp -d)"
trap 'rm -rf "${work}"; wineserver -k >/dev/null 2>&1' EXIT
snapshot() { (cd "${drive_c}" && find . | LC_ALL=C sort); }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tromvale'
registered() { wine reg query "${uninstall_key}" /v "$1" 2>/dev/null | tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'; }

snapshot >"${work}/before"
wine "${setup}" /S
check "the silent install succeeds" "0" "$?"
wineserver -w
snapshot >"${work}/installed"
LC_ALL=C comm -13 "${work}/before" "${work}/installed" >"${work}/added"

vst3="Program Files/Common Files/VST3"
folder="Program Files/Tromvale"
check "the install adds the bundle, the application, its documents and the Start-menu entry" "\
./${vst3}
./${vst3}/Tromvale.vst3
./${vst3}/Tromvale.vst3/Contents
./${vst3}/Tromvale.vst3/Contents/x86_64-win
./${vst3}/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3
./${folder}
./${folder}/CHANGELOG.md
./${folder}/LICENSE
./${folder}/README.md
./${folder}/THIRD-PARTY.txt
./${folder}/Tromvale.exe
./${folder}/Uninstall.exe
./${folder}/tromvale-render.exe
./ProgramData/Microsoft/Windows/Start Menu/Programs/Tromvale.lnk" "$(cat "${work}/added")"

unzip -q "${zip}" -d "${work}/zip"
zipped="${work}/zip/$(basename "${zip}" .zip)"
same() { cmp -s "$1" "$2" && echo same || echo different; }
check "the installed module is the zip's" same \
    "$(same "${drive_c}/${vst3}/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3" "${zipped}/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3")"
check "the installed application is the zip's" same "$(same "${drive_c}/${folder}/Tromvale.exe" "${zipped}/Tromvale.exe")"
check "the installed renderer is the zip's" same \
    "$(same "${drive_c}/${folder}/tromvale-render.exe" "${zipped}/tromvale-render.exe")"

check "registered: DisplayName" "Tromvale" "$(registered DisplayName)"
check "registered: DisplayVersion" "$(head -n 1 "${here}/../../VERSION")" "$(registered DisplayVersion)"
check "registered: Publisher" "BRIV" "$(registered Publisher)"
check "registered: QuietUninstallString" '"C:\Program Files\Tromvale\Uninstall.exe" /S' \
    "$(registered QuietUninstallString)"

# The host tests, on the installed module (JUCE's VST3 hosting on Windows takes the DLL).
status=0
TROMVALE_TEST_VST3='C:\Program Files\Common Files\VST3\Tromvale.vst3\Contents\x86_64-win\Tromvale.vst3' \
    wine "${tests_exe}" "--gtest_output=xml:Z:${work}/host-tests.xml" >"${work}/tests.log" 2>&1 || status=$?
tr -d '\r' <"${work}/tests.log" >"${work}/host-tests.log"
check_gtest "the Windows host tests pass on the installed module" "${work}/host-tests.xml" "${status}" \
    "${work}/host-tests.log"

# renders_demo NAME FOLDER RENDERER: checks that the Windows renderer at RENDERER (its path under
# Wine), run in FOLDER (on drive C:) without --plugin, renders the demo there with the Linux
# render's samples. A user's machine has no build tree, so Wine's drive Z: (this machine's root,
# where the renderer's last resort, its build's module, is) is hidden meanwhile.
"${linux_render}" -o "${work}/linux-demo.wav" >"${work}/linux-render.log" 2>&1
check "the Linux renderer renders the demo" "0" "$?"
renders_demo() {
    local name="$1" folder="$2" renderer="$3" status=0 result
    mkdir -p "${folder}"
    mv "${WINEPREFIX}/dosdevices/z:" "${WINEPREFIX}/dosdevices/z-hidden"
    (cd "${folder}" && wine "${renderer}" -o demo.wav) >"${work}/render.log" 2>&1 || status=$?
    mv "${WINEPREFIX}/dosdevices/z-hidden" "${WINEPREFIX}/dosdevices/z:"
    check "${name}: the demo renders" "0" "${status}"
    [[ ${status} -eq 0 ]] || tr -d '\r' <"${work}/render.log" | tail -n 20
    status=0
    result=$("${compare}" "${work}/linux-demo.wav" "${folder}/demo.wav" 1e-6) || status=$?
    echo "  ${result}"
    check "${name}: the Linux render's samples, within 1e-6" "0" "${status}"
}
renders_demo "the installed renderer, on the installed module" "${drive_c}/users/Public/renders" \
    'C:\Program Files\Tromvale\tromvale-render.exe'

"${here}/../windows/standalone-window.sh" 'C:\Program Files\Tromvale\Tromvale.exe'
check "the installed application shows its window and quits" "0" "$?"

wine 'C:\Program Files\Tromvale\Uninstall.exe' /S
check "the silent uninstall succeeds" "0" "$?"
# The uninstaller runs from a copy of itself in %TEMP% (which Windows deletes at the next
# start); wait for it.
wineserver -w
snapshot >"${work}/uninstalled"
check "the uninstall removes everything the install added" "" \
    "$(LC_ALL=C comm -12 "${work}/added" "${work}/uninstalled")"
check "the uninstall removes the Uninstall key" "absent" \
    "$(wine reg query "${uninstall_key}" >/dev/null 2>&1 && echo present || echo absent)"

# With nothing installed, the zip's renderer, unpacked on drive C:, takes the module beside it.
cp -r "${zipped}" "${drive_c}/users/Public/"
renders_demo "the zip's renderer, on the module beside it" "${drive_c}/users/Public/$(basename "${zipped}")" \
    "C:\\users\\Public\\$(basename "${zipped}")\\tromvale-render.exe"

checks_summary "windows installer"
