#!/usr/bin/env bash
# The Debian package as a user installs it:
#   - lintian (Debian's package checker) reports no error and no warning;
#   - "dpkg -i" installs it; the module and host tests then pass on /usr/lib/vst3/Tromvale.vst3, the
#     installed renderer renders the demo through it, and the installed application shows its
#     window and quits (tests/render/standalone-window.sh);
#   - "dpkg --purge" removes every file it installed.
# Installing needs root, and must not replace a Tromvale that the machine already has: otherwise
# (a developer's run) the package is unpacked into a scratch root instead, and the same checks run
# on the files there; installing and removing are then skipped, as the output says.
#   check-deb.sh PACKAGE.deb LINUX_BUILD_DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"

deb="$(realpath "$1")"
build_dir="$2"
package=$(dpkg-deb -f "${deb}" Package)
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

lintian_output=$(lintian --fail-on error,warning "${deb}" 2>&1 | grep -v '^running with root privileges')
check "lintian reports no error and no warning" "" "${lintian_output}"

# Every file (not folder) that the package installs.
files=$(dpkg-deb --fsys-tarfile "${deb}" | tar -t | sed -n 's|^\./\(.*[^/]\)$|/\1|p')

if [[ $(id -u) -ne 0 ]]; then
    reason="not root"
elif dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q ' installed$'; then
    reason="${package} is installed on this machine already"
fi
if [[ -z "${reason:-}" ]]; then
    root=""
    dpkg -i "${deb}" >"${work}/dpkg.log" 2>&1
    check "dpkg -i installs the package" "0" "$?"
else
    echo "skipped: installing with dpkg -i and removing (${reason}); unpacked into a scratch root instead"
    root="${work}/root"
    dpkg-deb -x "${deb}" "${root}"
fi

absent=""
while IFS= read -r file; do
    [[ -e "${root}${file}" ]] || absent+="${file} "
done <<<"${files}"
check "every file of the package is installed" "" "${absent}"

# The plug-ins through the SDK's interfaces and through JUCE's VST3 and LV2 hosting, with a home
# folder of their own. The hosting loads the bundle it is given and no other, so a bundle
# unpacked into the scratch root is the one tested even where the machine has one installed.
mkdir -p "${work}/home"
for tests in tromvale_module_tests tromvale_host_tests; do
    HOME="${work}/home" TROMVALE_TEST_VST3="${root}/usr/lib/vst3/Tromvale.vst3" \
        TROMVALE_TEST_LV2="${root}/usr/lib/lv2/Tromvale.lv2" "${build_dir}/tests/host/${tests}" \
        "--gtest_output=xml:${work}/${tests}.xml" >"${work}/${tests}.log" 2>&1
    status=$?
    check_gtest "${tests} pass on the installed module" "${work}/${tests}.xml" "${status}" "${work}/${tests}.log"
done

# The renderer takes the installed module by default (the demo is built in).
"${root}/usr/bin/tromvale-render" -o "${work}/demo.wav" >"${work}/render.log" 2>&1
check "the installed renderer renders the demo through the installed module" "0" "$?"
cat "${work}/render.log"

"${here}/../render/standalone-window.sh" "${root}/usr/bin/tromvale"
status=$?
[[ ${status} -eq 77 ]] || check "the installed application shows its window and quits" "0" "${status}"

if [[ -z "${reason:-}" ]]; then
    dpkg --purge "${package}" >>"${work}/dpkg.log" 2>&1
    check "dpkg --purge removes the package" "0" "$?"
    left=""
    while IFS= read -r file; do
        [[ -e "${file}" ]] && left+="${file} "
    done <<<"${files}"
    check "removing the package removes every file it installed" "" "${left}"
    check "and its folders" "" "$(ls -d /usr/lib/vst3/Tromvale.vst3 /usr/lib/lv2/Tromvale.lv2 /usr/share/doc/"${package}" 2>/dev/null)"
fi
[[ ${failed} -eq 0 ]] || cat "${work}/dpkg.log"
checks_summary "debian package"
