#!/usr/bin/env bash
# The main job: installs what is needed, builds Tromvale.vst3 (and, on Linux, Tromvale.lv2, the
# standalone application and the renderer), installs the module where VST3 hosts look for
# plug-ins (~/.vst3, or $VST3_INSTALL_DIR) and the LV2 bundle where LV2 hosts look (~/.lv2, or
# $LV2_INSTALL_DIR), and renders the demo fanfare through the installed module to
# tromvale-demo.wav with its picture tromvale-demo.png at the top of the repository.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"${repo_root}/scripts/setup.sh"

build_dir="${build_root}/release"
targets=(Tromvale_VST3 tromvale_render)
[[ "$(uname -s)" == "Linux" ]] && targets+=(Tromvale_Standalone Tromvale_LV2)
preset release -- "${targets[@]}"

# install_bundle BUNDLE FOLDER: replaces the bundle of that name in the folder with a copy.
install_bundle() {
    mkdir -p "$2"
    rm -rf "${2:?}/$(basename "$1")"
    cp -R "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}

destination="${VST3_INSTALL_DIR:-${HOME}/.vst3}"
install_bundle "$(vst3_bundle "${build_dir}")" "${destination}"

lv2="${build_dir}/Tromvale_artefacts/Release/LV2/Tromvale.lv2"
[[ -d "${lv2}" ]] && install_bundle "${lv2}" "${LV2_INSTALL_DIR:-${HOME}/.lv2}"

standalone="${build_dir}/Tromvale_artefacts/Release/Standalone/Tromvale"
[[ -x "${standalone}" ]] && echo "Standalone application: ${standalone}"

"${build_dir}/tools/render/tromvale-render" \
    --plugin "${destination}/Tromvale.vst3" \
    --midi "${repo_root}/assets/demo-fanfare.mid" \
    -o "${repo_root}/tromvale-demo.wav" \
    --png "${repo_root}/tromvale-demo.png"
echo "Rendered the demo fanfare: ${repo_root}/tromvale-demo.wav"
echo "Its picture (waveform and spectrogram): ${repo_root}/tromvale-demo.png"
