#!/usr/bin/env bash
# The main job: installs what is needed, builds Tromvale.vst3 and installs it where VST3 hosts
# look for plug-ins (~/.vst3, or $VST3_INSTALL_DIR).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"${repo_root}/scripts/setup.sh"

build_dir="${build_root}/release"
configure_and_build "${build_dir}" -DTROMVALE_BUILD_TESTS=OFF -- Tromvale_VST3

destination="${VST3_INSTALL_DIR:-${HOME}/.vst3}"
mkdir -p "${destination}"
rm -rf "${destination}/Tromvale.vst3"
cp -R "$(vst3_bundle "${build_dir}")" "${destination}/"
echo "Installed ${destination}/Tromvale.vst3"
