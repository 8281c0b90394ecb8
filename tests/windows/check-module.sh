#!/usr/bin/env bash
# Checks the built Windows module from the file alone, with Debian's MinGW binutils:
# its export table, the DLLs it needs, its version resource and its manifest, and the manifest of
# each program named after it.
#   tests/windows/check-module.sh PATH/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3 VERSION [PROGRAM.exe...]
# VERSION is the release's version as the build has it (CMake's PROJECT_VERSION, from VERSION).
# Prints one line per check and closes with "N passed, N failed".
set -uo pipefail

module="${1:?usage: check-module.sh MODULE VERSION}"
version="${2:?usage: check-module.sh MODULE VERSION}"
programs=("${@:3}")
IFS=. read -r major minor patch <<<"${version}"
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

headers=$("${objdump}" -p "${module}")
resources=$("${windres}" -i "${module}" -O rc)

check "a 64-bit DLL" "pei-x86-64" "$(sed -n 's/.*file format //p' <<<"${headers}" | head -1)"
check "the export table names the file" "Tromvale.vst3" \
    "$(sed -n '/^The Export Tables/,/^Ordinal Base/{s/^Name[[:space:]]*[0-9a-f]* //p}' <<<"${headers}")"
check "exports the entry points and nothing else" "ExitDll GetPluginFactory InitDll" \
    "$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/{s/^[[:space:]]*\[ *[0-9]*\] //p}' <<<"${headers}" | sort | xargs)"

# Only DLLs that every Windows has: the C++ runtime, libgcc and winpthread are linked in.
system_dlls="advapi32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 version wininet winmm ws2_32 wsock32"
foreign=""
for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"${headers}" | tr 'A-Z' 'a-z'); do
    [[ " ${system_dlls} " == *" ${dll%.dll} "* ]] || foreign+="${dll} "
done
check "needs only system DLLs" "" "${foreign}"

# The version resource, as windres prints it.
version_block=$(sed -n '/VERSIONINFO/,/^END/p' <<<"${resources}" | sed 's/^[[:space:]]*//')
check "fixed file version" "FILEVERSION ${major}, ${minor}, ${patch:-0}, 0" "$(grep '^FILEVERSION' <<<"${version_block}")"
check "one string table, U.S. English / 1252" 'BLOCK "040904E4"' \
    "$(grep '^BLOCK "[0-9A-F]\{8\}"' <<<"${version_block}")"
check "version strings" \
    "VALUE \"CompanyName\", \"BRIV\"|VALUE \"FileDescription\", \"Tromvale\"|VALUE \"FileVersion\", \"${version}\"|VALUE \"ProductName\", \"Tromvale\"|VALUE \"ProductVersion\", \"${version}\"" \
    "$(sed -n '/BLOCK "040904E4"/,/^END/p' <<<"${version_block}" | grep '^VALUE' | paste -sd '|')"
check "translation" 'VALUE "Translation", 0x409, 1252' "$(grep '"Translation"' <<<"${version_block}")"

# check_manifest NAME RESOURCES ID: the manifest is resource ID of type 24 (2 for a DLL, 1 for an
# executable: Windows reads no other), runs as the invoker and asks for common controls 6.
check_manifest() {
    local name="$1" resources="$2" id="$3" manifest
    manifest=$(sed -n "/^${id} 24 /,/^END/p" <<<"${resources}" | sed -n 's/^[[:space:]]*"\(.*\)\\n"$/\1/p' | sed 's/""/"/g')
    check "${name}: manifest present as resource ${id}" "yes" "$([[ -n "${manifest}" ]] && echo yes || echo no)"
    check "${name}: manifest runs as invoker" 'level="asInvoker"' "$(grep -o 'level="[A-Za-z]*"' <<<"${manifest}")"
    check "${name}: manifest needs common controls 6.0.0.0" \
        'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
        "$(grep -o 'name="Microsoft.Windows.Common-Controls" version="[0-9.]*"' <<<"${manifest}")"
}

check_manifest "$(basename "${module}")" "${resources}" 2
for program in "${programs[@]}"; do
    check_manifest "$(basename "${program}")" "$("${windres}" -i "${program}" -O rc)" 1
done

checks_summary module
