#!/usr/bin/env bash
# Cross-builds Tromvale.vst3 for 64-bit Windows with Debian's MinGW-w64 compilers, in the
# win-release preset's tree:
#   build/win-release/Tromvale_artefacts/Release/VST3/Tromvale.vst3/Contents/x86_64-win/Tromvale.vst3
# with the Windows test programs that its ctest runs under Wine (unless TROMVALE_WINDOWS_TESTS=OFF),
# or only the targets named on the command line:
#   scripts/build-windows.sh [TARGET...]
#   scripts/build-windows.sh --libraries   only the libraries below, for "cmake --preset win-release"
# Debian's JUCE uses the system zlib, libpng and libjpeg, so the Windows build needs them for the
# target: zlib comes from Debian's MinGW package, libpng and libjpeg-turbo are cross-built here
# from Debian's source packages and cached by version under ~/.cache/tromvale/mingw-deps (or
# $TROMVALE_DEPS_CACHE), where "current" names the ones the toolchain takes by default.
set -euo pipefail
# A failed step of the libraries' build, which runs in a command substitution, stops the script.
shopt -s inherit_errexit
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# dpkg-dev's dpkg-source unpacks Debian's sources of libpng and libjpeg-turbo: their .tar.xz files
# with xz-utils, their patches with patch.
windows_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  libz-mingw-w64-dev dpkg-dev xz-utils patch icoutils)
TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} ${windows_packages[*]}" "${repo_root}/scripts/setup.sh"

toolchain="${repo_root}/cmake/toolchains/x86_64-w64-mingw32.cmake"
build_dir="${windows_build_dir}"
deps_cache="${TROMVALE_DEPS_CACHE:-${HOME}/.cache/tromvale/mingw-deps}"
# Bump when the way the libraries are built changes, so that old caches are not reused.
deps_recipe=1

upstream_version() {
    dpkg-query -W -f='${source:Upstream-Version}' "$1"
}

# fetch_source PACKAGE UPSTREAM_VERSION DIR: unpacks Debian's newest source of that upstream
# version into DIR. A private apt state is used, so the machine's apt configuration is untouched.
fetch_source() {
    local package="$1" upstream="$2" dir="$3"
    local apt_dir="${dir}/apt"
    mkdir -p "${apt_dir}/parts" "${apt_dir}/lists/partial"
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -e "$f" ]] && sed 's/^Types:.*/Types: deb-src/' "$f" >"${apt_dir}/parts/$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -e "$f" ]] && sed -n 's/^deb /deb-src /p' "$f" >>"${apt_dir}/parts/plain.list"
    done
    local apt_options=(-q -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=${apt_dir}/parts"
                       -o "Dir::State::Lists=${apt_dir}/lists" -o Dir::Cache::pkgcache=
                       -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
    if [[ ! -e "${apt_dir}/updated" ]]; then
        apt-get "${apt_options[@]}" update >/dev/null
        touch "${apt_dir}/updated"
    fi
    # The newest revision first; a mirror may lack the newest one's files, so try them in turn.
    local versions version
    versions=$(apt-cache "${apt_options[@]}" showsrc "${package}" | sed -n 's/^Version: //p' |
        grep -E "^([0-9]+:)?${upstream//./\\.}-" | sort -Vr || true)
    for version in ${versions}; do
        if (cd "${dir}" && apt-get "${apt_options[@]}" source "${package}=${version}" >/dev/null 2>&1); then
            echo "${package} ${version}" >>"${dir}/VERSIONS"
            return 0
        fi
    done
    echo "cannot fetch Debian's source of ${package} ${upstream}" >&2
    return 1
}

# Prints the folder that holds static libpng and libjpeg for the target, building it if needed.
mingw_deps() {
    local png_version jpeg_version
    png_version=$(upstream_version libpng-dev)
    jpeg_version=$(upstream_version libjpeg62-turbo-dev)
    local prefix="${deps_cache}/libpng-${png_version}_libjpeg-turbo-${jpeg_version}_r${deps_recipe}"
    if [[ -e "${prefix}/.complete" ]]; then
        echo "${prefix}"
        return
    fi

    echo "Cross-building libpng ${png_version} and libjpeg-turbo ${jpeg_version} into ${prefix}" >&2
    local work
    work=$(mktemp -d)
    # Installed into a folder of its own, then moved into place whole.
    local staging="${work}/prefix"
    fetch_source libjpeg-turbo "${jpeg_version}" "${work}"
    fetch_source libpng1.6 "${png_version}" "${work}"

    # The toolchain looks for the target's libraries in TROMVALE_MINGW_PREFIX: here, the folder
    # they are being built into.
    local common=(-DCMAKE_TOOLCHAIN_FILE="${toolchain}" -DCMAKE_BUILD_TYPE=Release
                  -DCMAKE_INSTALL_PREFIX="${staging}" -DTROMVALE_MINGW_PREFIX="${staging}"
                  -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
    local jpeg_src png_src
    jpeg_src=$(find "${work}" -maxdepth 1 -type d -name "libjpeg-turbo-*")
    png_src=$(find "${work}" -maxdepth 1 -type d -name "libpng1.6-*")

    cmake -S "${jpeg_src}" -B "${work}/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
    cmake --build "${work}/build-jpeg" -j "${jobs}" --target install >/dev/null
    # JUCE's JPEG loader defines JPEG_INTERNALS, which needs libjpeg's private header too.
    cp "${jpeg_src}/jpegint.h" "${staging}/include/"

    cmake -S "${png_src}" -B "${work}/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
    cmake --build "${work}/build-png" -j "${jobs}" --target install >/dev/null

    cp "${work}/VERSIONS" "${staging}/VERSIONS"
    touch "${staging}/.complete"
    mkdir -p "${deps_cache}"
    rm -rf "${prefix}"
    mv "${staging}" "${prefix}"
    rm -rf "${work}"
    echo "${prefix}"
}

deps_prefix=$(mingw_deps)
ln -sfn "${deps_prefix}" "${deps_cache}/current"
if [[ "${1:-}" == "--libraries" ]]; then
    echo "MinGW libpng and libjpeg-turbo: ${deps_prefix}"
    exit 0
fi

options=()
[[ -z "${TROMVALE_WINDOWS_TESTS:-}" ]] || options+=(-DTROMVALE_BUILD_WINDOWS_TESTS="${TROMVALE_WINDOWS_TESTS}")
preset win-release "${options[@]}" -- "$@"

echo "Built $(vst3_bundle "${build_dir}")/Contents/x86_64-win/Tromvale.vst3"
