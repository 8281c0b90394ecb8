#!/usr/bin/env bash
# Sanitizer builds and the saved-state fuzzer (clang 14):
#   build/asan  the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#               plus the libFuzzer target for the saved state, fuzzed for a fixed number of runs
#   build/tsan  the concurrency tests under ThreadSanitizer
# TROMVALE_FUZZ_RUNS sets the number of fuzzer executions (default 100000, a few minutes).
# TROMVALE_HARDENING_HOST=OFF leaves the host side (the module, the hosting code and the tests
# that load the module) out of the ASan build: a second build of JUCE's modules less.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TROMVALE_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev ${TROMVALE_EXTRA_PACKAGES:-}" "${repo_root}/scripts/setup.sh"

clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
suppressions="${repo_root}/tests/sanitizers"
fuzz_runs="${TROMVALE_FUZZ_RUNS:-100000}"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=${suppressions}/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=${suppressions}/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=${suppressions}/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
asan_dir="${build_root}/asan"
host_side="${TROMVALE_HARDENING_HOST:-ON}"
asan_targets=()
if [[ "${host_side}" == "OFF" ]]; then
    asan_targets=(-- tromvale_unit_tests tromvale_concurrency_tests tromvale_realtime_tests tromvale_state_fuzzer)
fi
configure_and_build "${asan_dir}" "${clang[@]}" -DTROMVALE_SANITIZE=address,undefined -DTROMVALE_FUZZ=ON \
    -DTROMVALE_BUILD_TESTS=ON -DTROMVALE_BUILD_TOOLS="${host_side}" "${asan_targets[@]}"

step "test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
# The standalone application's window test runs without leak detection: JUCE loads X11's
# libraries at run time and unloads them at exit, so their own leaks show up without module
# names, where no suppression can name them. Every other check still applies to it.
standalone_test=tromvale_standalone_window
(cd "${asan_dir}" && ctest --output-on-failure -j "${jobs}" -E "^${standalone_test}\$")
(cd "${asan_dir}" && ASAN_OPTIONS="${ASAN_OPTIONS}:detect_leaks=0" ctest --output-on-failure -R "^${standalone_test}\$")

step "saved-state fuzzer: ${fuzz_runs} runs"
fuzzer="${asan_dir}/tests/fuzz/tromvale_state_fuzzer"
corpus="${asan_dir}/fuzz/corpus"
artifacts="${asan_dir}/fuzz/artifacts"
mkdir -p "${corpus}" "${artifacts}"
# Every seed whole first (fuzzing trims inputs to -max_len), then mutations of small inputs.
"${fuzzer}" -runs=0 "${repo_root}/tests/fuzz/corpus"
"${fuzzer}" -runs="${fuzz_runs}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="${artifacts}/" "${corpus}" "${repo_root}/tests/fuzz/corpus"

step "ThreadSanitizer build"
tsan_dir="${build_root}/tsan"
configure_and_build "${tsan_dir}" "${clang[@]}" -DTROMVALE_SANITIZE=thread -DTROMVALE_BUILD_TESTS=ON \
    -DTROMVALE_BUILD_TOOLS=OFF -- tromvale_concurrency_tests

step "concurrency tests under ThreadSanitizer"
TROMVALE_STRESS_SECONDS="${TROMVALE_STRESS_SECONDS:-10}" "${tsan_dir}/tests/stress/tromvale_concurrency_tests"

step "hardening done"
