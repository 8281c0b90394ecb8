#!/usr/bin/env bash
# Builds everything and runs every test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"${repo_root}/scripts/setup.sh"

step "Linux build"
build_dir="${build_root}/release"
configure_and_build "${build_dir}" -DTROMVALE_BUILD_TESTS=ON

step "Linux tests"
cd "${build_dir}"
ctest --output-on-failure -j "${jobs}"

# The VST3 conformance tools on the Linux module, where they are at hand (README, "Conformance").
step "conformance tools"
"${repo_root}/scripts/test-conformance.sh" "$(vst3_bundle "${build_dir}")"

# The same on JUCE 8.0.10, where its source is at hand (README, "Build and test").
"${repo_root}/scripts/test-juce8.sh"

# The Windows module: cross-built, checked and tested under Wine (README, "Windows").
"${repo_root}/scripts/test-windows.sh"

# The release packages, made once from those two builds and tested as users get them (README,
# "Install").
step "release packages"
"${repo_root}/scripts/test-packages.sh"

# Sanitizer builds, the saved-state fuzzer and the concurrency test under TSan (README, "Hardening").
"${repo_root}/scripts/test-hardening.sh"

step "all tests passed"
