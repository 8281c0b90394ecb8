#!/usr/bin/env bash
# The Windows installer as a user runs it, under Wine in a fresh prefix and one virtual display:
#   - a silent install (/S) adds exactly the bundle in C:\Program Files\Common Files\VST3, the
#     application and its documents in C:\Program Files\Tromvale, the uninstaller and the
#     Start-menu entry, with the same module and application as the zip, and registers the
#     uninstaller under the Uninstall key;
#   - the Windows host tests pass on the installed module;
#   - the installed application shows its window and quits (tests/windows/standalone-window.sh);
#   - the silent uninstaller removes every file and folder the installer added, and its key.
#   check-windows-installer.sh SETUP.exe ZIP TESTS.exe WINEPREFIX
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
./ProgramData/Microsoft/Windows/Start Menu/Programs/Tromvale.lnk" "$(cat "${work}/added")"

unzip -q "${zip}" -d "${work}/zip"
zipped="${work}/zip/$(basename "${zip}" .zip)"
same() { cmp -s "$1" "$2" && echo same || echo different; }
check "the installed module is the zip's" same \
    "$(same "${drive_c}/${vst3}/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3" "${zipped}/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3")"
check "the installed application is the zip's" same "$(same "${drive_c}/${folder}/Tromvale.exe" "${zipped}/Tromvale.exe")"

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

checks_summary "windows installer"
