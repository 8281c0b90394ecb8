#!/usr/bin/env bash
# Runs a Windows program under Wine: ctest's emulator for the cross-built test programs (the MinGW
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR), and the maker of their fresh Wine prefix.
#   WINEPREFIX=DIR wine-run.sh PROGRAM.exe [ARGUMENTS...]   runs it in that prefix
#   WINEPREFIX=DIR wine-run.sh --new-prefix                 makes the prefix afresh (wine-prefix.sh)
# Each run has an X server of its own (virtual-display.sh), and waits for the Wine server to end
# before the display goes: JUCE's windowing fails where the Wine server was started without a
# display or on one that is gone. Programs in one prefix therefore run one at a time (the tests
# share a RESOURCE_LOCK). No prompts to install Mono or Gecko, and no Wine debug output.
# A program that crashes under Wine can still exit 0: where it is asked for GoogleTest's XML
# (--gtest_output=xml:Z:/PATH, Wine's drive Z: being this machine's root), the verdict needs the
# XML's too (gtest-xml.cmake).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to run in}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# On the display: the command, then the Wine server's end.
if [[ "${1:-}" == "--on-display" ]]; then
    shift
    status=0
    "$@" || status=$?
    wineserver -w
    exit "${status}"
fi

if [[ "${1:-}" == "--new-prefix" ]]; then
    exec "${here}/virtual-display.sh" "$0" --on-display "${here}/wine-prefix.sh"
fi

xml=""
for argument in "$@"; do
    if [[ "${argument}" == --gtest_output=xml:* ]]; then
        xml="${argument#--gtest_output=xml:}"
        xml="${xml#[Zz]:}"
    fi
done
[[ -z "${xml}" ]] || rm -f "${xml}"

status=0
"${here}/virtual-display.sh" "$0" --on-display wine "$@" 2>&1 | tr -d '\r' || status=$?
if [[ -n "${xml}" ]]; then
    exec cmake -DXML="${xml}" -DEXIT="${status}" -P "${here}/gtest-xml.cmake"
fi
exit "${status}"
