#!/usr/bin/env bash
# Makes the release packages (scripts/package.sh, into dist/) and tests them as users get them:
#   - the zip, the tarball and the .deb hold what docs/packaging.md lists for each
#     (tests/packages/check-contents.sh), and SHA256SUMS matches them;
#   - the tarball's renderer runs from its folder, with the module beside it;
#   - the .deb passes lintian, installs, works and removes cleanly (tests/packages/check-deb.sh);
#   - the Windows installer installs silently under Wine, the Windows host tests pass on the
#     installed module, the installed application runs, and the silent uninstaller removes it all
#     (tests/packages/check-windows-installer.sh).
# The host tests and the Linux render of the note that the Windows tests compare with come from
# build/release and build/win-release, as scripts/test.sh and scripts/test-windows.sh leave them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} lintian unzip wine wine64 xvfb xauth" \
    "${repo_root}/scripts/setup.sh"

"${repo_root}/scripts/package.sh"

linux_dir="${build_root}/release"
version="$(tromvale_version)"
checks="${repo_root}/tests/packages"

configure_and_build "${linux_dir}" -DTROMVALE_BUILD_TESTS=ON -- tromvale_module_tests tromvale_host_tests tromvale_render_note
"${repo_root}/scripts/build-windows.sh" tromvale_windows_tests
note="${windows_build_dir}/linux-note.f32"
[[ -e "${note}" ]] || "${linux_dir}/tests/windows/tromvale-render-note" "$(vst3_bundle "${linux_dir}")" "${note}"

# docs/packaging.md lists the LV2 bundle, which is built only where JUCE's LV2 client is.
absent=()
if [[ ! -d "${linux_dir}/Tromvale_artefacts/Release/LV2/Tromvale.lv2" ]]; then
    absent=(Tromvale.lv2/ /usr/lib/lv2/Tromvale.lv2/)
    echo "The LV2 plug-in is not built: the packages are checked without it."
fi

source "${repo_root}/tests/support/checks.sh"
run_check() { # run_check NAME COMMAND...: runs a check program, which prints its own findings
    local name="$1"
    shift
    echo "== ${name}"
    "$@"
    check "${name}" 0 "$?"
}

set +e
run_check "checksums" bash -c "cd '${dist_dir}' && sha256sum --check --strict SHA256SUMS"
for package in "Tromvale-${version}-windows-x64.zip" "Tromvale-${version}-linux-x86_64.tar.gz" "tromvale_${version}_amd64.deb"; do
    run_check "contents of ${package}" "${checks}/check-contents.sh" "${repo_root}/docs/packaging.md" "${dist_dir}/${package}" "${absent[@]}"
done

tarball="${build_root}/packages/tarball"
rm -rf "${tarball}"
mkdir -p "${tarball}"
tar -xzf "${dist_dir}/Tromvale-${version}-linux-x86_64.tar.gz" -C "${tarball}"
run_check "the tarball's renderer renders the demo" "${tarball}/Tromvale-${version}-linux-x86_64/tromvale-render" \
    -o "${tarball}/demo.wav"

run_check "the Debian package" "${checks}/check-deb.sh" "${dist_dir}/tromvale_${version}_amd64.deb" "${linux_dir}"
run_check "the Windows installer" "${checks}/check-windows-installer.sh" "${dist_dir}/Tromvale-${version}-windows-x64-setup.exe" \
    "${dist_dir}/Tromvale-${version}-windows-x64.zip" "${windows_build_dir}/tests/windows/tromvale_windows_tests.exe" \
    "${build_root}/packages/wineprefix"
set -e

checks_summary packages
