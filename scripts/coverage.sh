#!/usr/bin/env bash
# Measures how much of source/ the unit and host suites run: builds the coverage preset (source/
# compiled with gcov's counters: cmake/Coverage.cmake), runs its test preset, and reports line and
# branch coverage with gcovr:
#   build/coverage/coverage.txt     line coverage, file by file
#   build/coverage/coverage.csv     line and branch coverage, file by file
#   build/coverage/html/index.html  both, with every source line annotated
# and prints the summary. It sets no target; scripts/test.sh runs it last. Branches that the
# compiler adds for exceptions, and those it proves unreachable, are not counted.
# TROMVALE_JOBS sets the parallel jobs of the build and of ctest (default: every core).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "${repo_root}"

coverage_packages=(gcovr)
TROMVALE_EXTRA_PACKAGES="${TROMVALE_EXTRA_PACKAGES:-} ${coverage_packages[*]}" scripts/setup.sh

build_dir="${build_root}/coverage"
step "coverage build"
preset coverage
# The counts of earlier runs would add up with this one's.
find "${build_dir}" -name '*.gcda' -delete
step "unit and host suites, counted"
ctest --preset coverage -j "${jobs}"

step "coverage report"
mkdir -p "${build_dir}/html"
gcovr --root "${repo_root}" --object-directory "${build_dir}" --filter "${repo_root}/source/" \
    --exclude-throw-branches --exclude-unreachable-branches -j "${jobs}" \
    --txt "${build_dir}/coverage.txt" --csv "${build_dir}/coverage.csv" \
    --html-details "${build_dir}/html/index.html" --print-summary
echo "Reports in ${build_dir}: coverage.txt, coverage.csv, html/index.html"
