#!/usr/bin/env bash
# Checks the C++ files' formatting (scripts/check-format.sh), then builds everything and runs every
# test suite, through the presets of CMakePresets.json:
#   release       the Linux build and its suites (unit, build, host, lv2, standalone, jack,
#                 concurrency, realtime, soak, tools, scaling), then the VST3 conformance tools on its
#                 module (those that VST3_VALIDATOR and PLUGINVAL name; skipped, saying so, where
#                 neither is set)
#   win-release   the Windows cross-build, its module file checked and its tests run under Wine,
#                 the standalone application's hostile settings table among them
#   packages      the release packages made from those two builds, tested as users install them,
#                 and made again from a copy of the sources in a second folder, to the same bytes
#   asan          every suite under ASan and UBSan, then the fuzzers of the saved block, the
#                 component stream, the LV2 boundary and the standalone's settings file, each on
#                 its seeds and for a fixed number of mutations (the cache variables
#                 TROMVALE_FUZZ_RUNS, TROMVALE_STREAM_FUZZ_RUNS, TROMVALE_LV2_FUZZ_RUNS and
#                 TROMVALE_SETTINGS_FUZZ_RUNS)
#   tsan          the concurrency and parallel-instances tests under ThreadSanitizer, and the
#                 kernel it runs checked against the release build's
#   rtsan         the host, LV2, render and standalone suites (the JACK test among them) under
#                 RealtimeSanitizer, with the audio thread's entry points marked nonblocking
#   coverage      the unit and host suites again, with source/ counted by gcov, and the line and
#                 branch coverage it reports (scripts/coverage.sh; no target is set)
# TROMVALE_JOBS sets the parallel jobs of the builds and of ctest (default: every core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "${repo_root}"

# Beyond the build's packages: the sanitizer builds' compiler, with llvm-14 for the symbolizer that
# their runtime runs (/usr/bin/llvm-symbolizer-14: the suppressions name functions, which only a
# symbolized stack shows), clang 22 with its runtimes and symbolizer for RealtimeSanitizer (Debian
# 12's security updates), Wine for the Windows tests, and what the packages are made and checked
# with.
test_packages=(clang-14 libclang-rt-14-dev llvm-14 clang-22 libclang-rt-22-dev llvm-22 wine wine64 nsis help2man
               dpkg-dev lintian unzip)
TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} ${test_packages[*]}" scripts/setup.sh

step "formatting"
scripts/check-format.sh

step "Linux build"
preset release
step "Linux tests"
ctest --preset release -j "${jobs}"
step "conformance tools"
ctest --preset conformance

step "Windows build"
scripts/build-windows.sh --libraries
preset win-release
step "Windows tests under Wine"
ctest --preset win-release -j "${jobs}"

step "release packages"
scripts/package.sh
ctest --preset packages -j "${jobs}"

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
preset asan
step "test suite and fuzzers under AddressSanitizer + UndefinedBehaviorSanitizer"
ctest --preset asan -j "${jobs}"

step "ThreadSanitizer build"
preset tsan
step "concurrency tests under ThreadSanitizer"
ctest --preset tsan -j "${jobs}"

step "RealtimeSanitizer build"
preset rtsan
step "host, LV2, render and standalone suites under RealtimeSanitizer"
ctest --preset rtsan -j "${jobs}"

scripts/coverage.sh

step "all tests passed"
