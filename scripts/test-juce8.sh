#!/usr/bin/env bash
# The instrument on JUCE 8.0.10 (docs/juce8.md): its build, its Linux test suite and the
# conformance tools on its module, in build/juce8. JUCE 8's source is not in the repository: it is
# looked for in ../shared/juce/JUCE-8.0.10 from the repository's root, or in $TROMVALE_JUCE8_DIR.
# Where it is absent, the step says so and passes. (The release packages are built on Debian's
# JUCE 7.0.5: README, "Build and test".)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

juce_dir="${TROMVALE_JUCE8_DIR:-${repo_root}/../shared/juce/JUCE-8.0.10}"
if [[ ! -f "${juce_dir}/CMakeLists.txt" ]]; then
    echo "JUCE 8: skipped, no JUCE source tree in ${juce_dir} (set TROMVALE_JUCE8_DIR to one)"
    exit 0
fi
juce_dir="$(realpath "${juce_dir}")"

step "JUCE 8 build"
build_dir="${build_root}/juce8"
configure_and_build "${build_dir}" -DTROMVALE_BUILD_TESTS=ON "-DTROMVALE_JUCE_DIR=${juce_dir}"

step "JUCE 8 tests"
(cd "${build_dir}" && ctest --output-on-failure -j "${jobs}")

step "JUCE 8 conformance tools"
TROMVALE_CONFORMANCE_LOGS="${build_dir}/conformance" \
    "${repo_root}/scripts/test-conformance.sh" "$(vst3_bundle "${build_dir}")"
