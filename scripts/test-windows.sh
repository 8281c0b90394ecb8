#!/usr/bin/env bash
# Builds the Windows module and its host-level tests (scripts/build-windows.sh), checks the
# module file, and runs the tests under Wine in a fresh Wine prefix, against the Linux render of
# the same note. The Linux module and renderer come from $TROMVALE_LINUX_BUILD_DIR (by default
# build/release, the tree scripts/test.sh builds).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} wine wine64 xvfb xauth binutils-mingw-w64-x86-64" \
    "${repo_root}/scripts/setup.sh"
step "Windows build"
"${repo_root}/scripts/build-windows.sh"

build_dir="${windows_build_dir}"
linux_dir="${TROMVALE_LINUX_BUILD_DIR:-${build_root}/release}"
module="$(vst3_bundle "${build_dir}")/Contents/x86_64-win/Tromvale.vst3"
tests_exe="${build_dir}/tests/windows/tromvale_windows_tests.exe"
reference="${build_dir}/linux-note.f32" # where the test program looks for it
log="${build_dir}/windows-tests.log"

step "Windows module checks and tests under Wine"
# The Linux render of the note that the Windows module must reproduce.
configure_and_build "${linux_dir}" -DTROMVALE_BUILD_TESTS=ON -- Tromvale_VST3 tromvale_render_note
"${linux_dir}/tests/windows/tromvale-render-note" "$(vst3_bundle "${linux_dir}")" "${reference}"

module_result=0
# The version the build configured, as CMake read it from VERSION.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${build_dir}/CMakeCache.txt")
"${repo_root}/tests/windows/check-module.sh" "${module}" "${version}" | tee "${build_dir}/module-checks.log" || module_result=$?
module_summary=$(tail -1 "${build_dir}/module-checks.log")

# Wine in a prefix of its own, made afresh (tests/support/wine-prefix.sh), with no prompts to
# install Mono or Gecko. Everything runs under one X server: JUCE's windowing fails when the Wine
# server was started without a display.
export WINEPREFIX="${build_dir}/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_result=0
support="${repo_root}/tests/support"
timeout 900 "${support}/virtual-display.sh" bash -c '
    set -e
    "$1"
    status=0
    wine "$2" || status=$?
    wineserver -w
    exit ${status}
' wine-tests "${support}/wine-prefix.sh" "${tests_exe}" 2>&1 | tr -d '\r' | tee "${log}" || wine_result=$?
wineserver -k >/dev/null 2>&1 || true # whatever a timeout left of this prefix's programs

source "${support}/checks.sh"
gtest_result "${log}" "${wine_result}"

module_passed=$(sed -n 's/^module: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' <<<"${module_summary}")
module_failed=$(sed -n 's/^module: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' <<<"${module_summary}")
module_passed=${module_passed:-0}
module_failed=${module_failed:-1}
if [[ ${module_result} -ne 0 && ${module_failed} -eq 0 ]]; then
    module_failed=1
fi

echo "windows: $((module_passed + gtest_passed)) passed, $((module_failed + gtest_failed)) failed"
[[ $((module_failed + gtest_failed)) -eq 0 ]]
