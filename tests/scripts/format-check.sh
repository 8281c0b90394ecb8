#!/usr/bin/env bash
# scripts/check-format.sh on a scratch clone: it names exactly the C++ files, tracked or new, that
# clang-format would change, and passes once they are formatted; ignored folders (the build
# trees) and other files are left alone.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

clone="${work}/clone"
mkdir -p "${clone}/source" "${clone}/build/release/juce-mended"
cp "${here}/../../.clang-format" "${clone}/"
echo '/build/' >"${clone}/.gitignore"
unformatted='int   twice(int x){return 2*x;}'
printf '#pragma once\n\nint twice (int x);\n' >"${clone}/source/Good.h"
echo "${unformatted}" >"${clone}/source/Bad.cpp"
echo "${unformatted}" >"${clone}/source/Kernel.inl"
echo "${unformatted}" >"${clone}/build/release/juce-mended/Copy.cpp"
echo "${unformatted}" >"${clone}/notes.txt"
git -C "${clone}" init -q
git -C "${clone}" add .gitignore .clang-format source/Good.h source/Bad.cpp notes.txt
# source/Kernel.inl is new: not yet added.

output=$("${here}/../../scripts/check-format.sh" "${clone}" 2>&1)
check "unformatted files fail the check" 1 "$?"
check "the check names the tracked and the new file that differ, and only them" \
    "  source/Bad.cpp
  source/Kernel.inl" "$(grep '^  ' <<<"${output}")"

clang-format-14 -i "${clone}/source/Bad.cpp" "${clone}/source/Kernel.inl"
output=$("${here}/../../scripts/check-format.sh" "${clone}" 2>&1)
check "formatted, they pass" 0 "$?"
check "every C++ file outside the ignored folders is checked" \
    "format: 3 C++ files, all as clang-format-14 formats them" "${output}"

checks_summary "format check"
