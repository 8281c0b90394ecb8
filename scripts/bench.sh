#!/usr/bin/env bash
# The benchmarks of the Linux and the Windows build in one run, on one core of this machine:
#   scripts/bench.sh [RUNS] [BENCHMARK OPTION...]
# Builds the bench preset and the win-bench preset (the same program cross-built with MinGW-w64,
# with Google Benchmark cross-built from Debian's source by scripts/build-windows.sh --benchmark),
# then runs the Linux program and the Windows one under Wine (in a prefix of its own,
# build/win-bench/wineprefix) in turn, RUNS times each (default 3), each pinned to the same core
# (TROMVALE_BENCH_CORE, default the last one), with --benchmark_repetitions=3
# --benchmark_min_time=1 and the options given (a --benchmark_filter, say). Under Wine a thread's
# CPU time moves in steps of 10 ms, so each benchmark runs for at least a second (1 %).
# Each run's console output (with its table of the kernels, which names the kernel chosen) and
# JSON report go into build/bench-results/; at the end benchmarks/compare-runs.py prints every
# benchmark's figures for the two systems side by side.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "${repo_root}"

runs=3
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    runs="$1"
    shift
fi
core="${TROMVALE_BENCH_CORE:-$(($(nproc) - 1))}"
options=(--benchmark_repetitions=3 --benchmark_min_time=1 "$@")

# Wine runs the Windows program (the test command's package list has it too).
TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} wine wine64 xvfb xauth" scripts/setup.sh
step "Linux benchmarks build"
preset bench
step "Windows benchmarks build"
scripts/build-windows.sh --benchmark
preset win-bench

export WINEPREFIX="${build_root}/win-bench/wineprefix"
[[ -e "${WINEPREFIX}/system.reg" ]] || tests/support/wine-run.sh --new-prefix
results="${build_root}/bench-results"
rm -rf "${results}"
mkdir -p "${results}"
linux_program="${build_root}/bench/benchmarks/tromvale_benchmarks"
windows_program="${build_root}/win-bench/benchmarks/tromvale_benchmarks.exe"

for run in $(seq 1 "${runs}"); do
    step "run ${run} of ${runs} on core ${core}: Linux"
    taskset -c "${core}" "${linux_program}" "${options[@]}" --benchmark_out="${results}/linux-${run}.json" \
        --benchmark_out_format=json >"${results}/linux-${run}.txt" 2>&1
    step "run ${run} of ${runs} on core ${core}: Windows, under Wine"
    taskset -c "${core}" tests/support/wine-run.sh "${windows_program}" "${options[@]}" \
        "--benchmark_out=Z:${results}/windows-${run}.json" --benchmark_out_format=json \
        >"${results}/windows-${run}.txt" 2>&1
done

for system in linux windows; do
    echo "${system}: $(grep -ho '^Fastest kernel on this CPU: [a-z0-9]*' "${results}/${system}-"*.txt | sort | uniq -c | sed 's/^ *//')"
done
python3 benchmarks/compare-runs.py "${results}" | tee "${results}/comparison.txt"
