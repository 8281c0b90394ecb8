#!/usr/bin/env bash
# Builds the release packages into dist/, each named with the version in VERSION, and their
# checksums:
#   Tromvale-VERSION-windows-x64-setup.exe   the Windows installer (NSIS)
#   Tromvale-VERSION-windows-x64.zip         the same files, to install by hand
#   tromvale_VERSION_amd64.deb               the Debian package
#   Tromvale-VERSION-linux-x86_64.tar.gz     the Linux files, to install by hand
#   SHA256SUMS
# CPack makes them (packaging/) from the Linux build in build/release and the Windows cross-build
# in build/win-release, which it builds where they lack something and otherwise takes as they
# are (scripts/test.sh has built both). Every date in them is the newest release's in
# CHANGELOG.md, so the same sources give the same packages.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The Windows installer's compiler (nsis), the renderer's manual page (help2man), and for CPack's
# Debian package dpkg-shlibdeps (dpkg-dev) with file, which finds the programs it is run on.
packaging_packages=(nsis help2man dpkg-dev file)
TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} ${packaging_packages[*]}" "${repo_root}/scripts/setup.sh"

linux_dir="${build_root}/release"
staging="${build_root}/packages"
# The zip's timestamps are local time.
export TZ=UTC

preset release -- tromvale_packaged
"${repo_root}/scripts/build-windows.sh" tromvale_packaged

rm -rf "${staging}"
mkdir -p "${dist_dir}"
made=()
for tree in "${linux_dir}" "${windows_build_dir}"; do
    out="${staging}/$(basename "${tree}")"
    (cd "${tree}" && cpack -B "${out}")
    for package in "${out}"/*.*; do
        made+=("$(basename "${package}")")
        mv -f "${package}" "${dist_dir}/"
    done
done
(cd "${dist_dir}" && LC_ALL=C sha256sum -- "${made[@]}" >SHA256SUMS)

echo "Packages in ${dist_dir}:"
cat "${dist_dir}/SHA256SUMS"
