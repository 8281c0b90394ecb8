#!/usr/bin/env bash
# Installs every Debian package that the build, the tools and the tests need.
# Run as root on Debian 12 (or with sudo available).
set -euo pipefail

packages=(
    # build
    g++ cmake make pkg-config ccache
    juce-modules-source juce-modules-source-data
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libpng-dev libjpeg-dev zlib1g-dev
    # JACK's headers: the standalone application loads libjack when it runs
    libjack-jackd2-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev xvfb xauth x11-utils fonts-dejavu-core
    # the standalone application on a JACK server: the server, clicks on its window, and the
    # test's Python modules
    jackd2 xdotool python3-jack-client python3-numpy
    # the LV2 bundle's checks: lv2_validate (with sordi) and lv2info, and a host built on lilv and
    # suil, as most Linux hosts are
    lv2-dev sordi lilv-utils liblilv-dev libsuil-dev
)

# Extra groups of packages can be asked for by name, e.g. TROMVALE_EXTRA_PACKAGES="wine64".
if [[ -n "${TROMVALE_EXTRA_PACKAGES:-}" ]]; then
    read -r -a extra <<<"${TROMVALE_EXTRA_PACKAGES}"
    packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
