#!/usr/bin/env bash
# Installs every Debian package that the build, the tools and the tests need, then checks that
# each one is installed, and stops naming any that is not.
#   scripts/setup.sh           install what is missing, then check
#   scripts/setup.sh --list    print the packages it would install, one a line, and stop
#   scripts/setup.sh --check   check only: exit 1, naming the missing packages, if any is missing
# Run as root on Debian 12 (or with sudo available). Extra packages are asked for by name in
# TROMVALE_EXTRA_PACKAGES, separated by any white space, new lines included.
set -euo pipefail

packages=(
    # build; binutils: strip for the packages, nm for the LV2 bundle's exports, readelf and objcopy
    # for CPack's Debian package
    g++ binutils cmake make pkg-config ccache
    juce-modules-source juce-modules-source-data
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev
    # JACK's headers: the standalone application loads libjack when it runs
    libjack-jackd2-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev xvfb xauth x11-utils fonts-dejavu-core
    # its fonts.conf is where JUCE looks for the font folders (without it, it finds no font)
    fontconfig-config
    # the standalone application as a user runs it: clicks and keys on its window (the settings
    # round trip, the keyboard test, which reads a value box through the clipboard, the JACK
    # test), and on a JACK server: the server and the JACK test's Python modules
    xdotool xclip jackd2 python3-jack-client python3-numpy
    # the LV2 bundle's checks: lv2_validate (with sordi) and lv2info, and a host built on lilv and
    # suil, as most Linux hosts are
    lv2-dev sordi lilv-utils liblilv-dev libsuil-dev
    # the generators run by hand: tools/coefficients/fit-polynomials.py, tests/fuzz/make-seeds.py
    python3
    # the format check (scripts/check-format.sh): the clang-format that formatted the tree
    clang-format-14
)

if [[ -n "${TROMVALE_EXTRA_PACKAGES:-}" ]]; then
    # -d '' reads the whole list, whatever white space separates its names; read then reports
    # the end of its input, which is expected here.
    read -r -d '' -a extra <<<"${TROMVALE_EXTRA_PACKAGES}" || true
    packages+=("${extra[@]}")
fi

# missing_packages: the names in packages that dpkg does not list as installed, one a line.
missing_packages() {
    local p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# check: fails, naming each package that is not installed.
check() {
    local missing
    missing=$(missing_packages)
    if [[ -n "${missing}" ]]; then
        echo "setup: these packages are not installed:" ${missing} >&2
        return 1
    fi
}

case "${1:-}" in
    --list)
        printf '%s\n' "${packages[@]}"
        exit 0
        ;;
    --check)
        check
        exit
        ;;
    "") ;;
    *)
        echo "usage: scripts/setup.sh [--list | --check]" >&2
        exit 2
        ;;
esac

mapfile -t missing < <(missing_packages)
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# apt-get can succeed without installing a name it was given (a virtual package that another
# provides): every name must be installed under its own.
check
