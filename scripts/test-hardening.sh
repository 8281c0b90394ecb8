#!/usr/bin/env bash
# Sanitizer builds and the fuzzers (clang 14):
#   build/asan  the whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, plus
#               the libFuzzer targets for the saved block, for the whole component stream and
#               for the LV2 plug-in's state restore and atom input, each fuzzed for a fixed
#               number of runs
#   build/tsan  the concurrency tests under ThreadSanitizer: the processor's threads, and
#               instances of the built module rendering in parallel
# TROMVALE_FUZZ_RUNS sets the number of saved-block fuzzer executions (default 100000, a few
# minutes), TROMVALE_STREAM_FUZZ_RUNS those of the component-stream fuzzer (default 50000,
# under a minute), TROMVALE_LV2_FUZZ_RUNS those of the LV2 boundary fuzzer (default 20000, under
# three minutes: each input runs in two fresh instances of the bundle).
# TROMVALE_HARDENING_HOST=OFF leaves JUCE's hosting side (the hosting code and the tests that
# load the module through it) out of the ASan build: a second build of JUCE's modules less. The
# module and the tests that drive it through the SDK's interfaces alone stay in.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

TROMVALE_EXTRA_PACKAGES="clang-14 libclang-rt-14-dev ${TROMVALE_EXTRA_PACKAGES:-}" "${repo_root}/scripts/setup.sh"

clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
suppressions="${repo_root}/tests/sanitizers"
fuzz_runs="${TROMVALE_FUZZ_RUNS:-100000}"
stream_fuzz_runs="${TROMVALE_STREAM_FUZZ_RUNS:-50000}"
lv2_fuzz_runs="${TROMVALE_LV2_FUZZ_RUNS:-20000}"

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=${suppressions}/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=${suppressions}/ubsan.supp:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=${suppressions}/tsan.supp:halt_on_error=1:second_deadlock_stack=1"

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
asan_dir="${build_root}/asan"
host_side="${TROMVALE_HARDENING_HOST:-ON}"
asan_targets=()
if [[ "${host_side}" == "OFF" ]]; then
    asan_targets=(-- tromvale_unit_tests tromvale_concurrency_tests tromvale_realtime_tests tromvale_state_fuzzer
                  tromvale_module_tests tromvale_component_stream_fuzzer tromvale_lv2_boundary_fuzzer)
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

# fuzz NAME RUNS SEEDS: every seed whole first (fuzzing trims inputs to -max_len), then RUNS
# mutations of inputs up to 4 KiB, with the corpus kept in build/asan/fuzz/NAME.
fuzz() {
    local name="$1" runs="$2" seeds="$3"
    local fuzzer="${asan_dir}/tests/fuzz/tromvale_${name}_fuzzer"
    local corpus="${asan_dir}/fuzz/${name}/corpus" artifacts="${asan_dir}/fuzz/${name}/artifacts"
    mkdir -p "${corpus}" "${artifacts}"
    "${fuzzer}" -runs=0 "${seeds}"
    "${fuzzer}" -runs="${runs}" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="${artifacts}/" "${corpus}" "${seeds}"
}

step "saved-state fuzzer: ${fuzz_runs} runs"
fuzz state "${fuzz_runs}" "${repo_root}/tests/fuzz/corpus"

step "component-stream fuzzer: ${stream_fuzz_runs} runs"
fuzz component_stream "${stream_fuzz_runs}" "${repo_root}/tests/fuzz/stream-corpus"

step "LV2 boundary fuzzer: ${lv2_fuzz_runs} runs"
fuzz lv2_boundary "${lv2_fuzz_runs}" "${repo_root}/tests/fuzz/lv2-corpus"

step "ThreadSanitizer build"
tsan_dir="${build_root}/tsan"
configure_and_build "${tsan_dir}" "${clang[@]}" -DTROMVALE_SANITIZE=thread -DTROMVALE_BUILD_TESTS=ON \
    -DTROMVALE_BUILD_TOOLS=OFF -- tromvale_concurrency_tests tromvale_module_tests

step "concurrency tests under ThreadSanitizer"
export TROMVALE_STRESS_SECONDS="${TROMVALE_STRESS_SECONDS:-10}"
"${tsan_dir}/tests/stress/tromvale_concurrency_tests"
# Instances of the built module rendering on threads of their own while their states change.
"${tsan_dir}/tests/host/tromvale_module_tests" --gtest_filter='ParallelInstances.*'

step "hardening done"
