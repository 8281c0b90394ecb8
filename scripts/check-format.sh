#!/usr/bin/env bash
# Checks that every C++ file of the project is as clang-format 14 formats it with the project's
# .clang-format, and fails naming each file that is not:
#   scripts/check-format.sh [DIR]   the clone at DIR (default: this one)
# The files are the C++ sources and headers that git knows of in DIR, tracked or new and not
# ignored: the build trees (with JUCE's mended copies and whatever the build generates) are not
# among them. "clang-format-14 -i FILE" formats a file.
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
cd "${root}"

format=clang-format-14
command -v "${format}" >/dev/null || {
    echo "format: ${format} is missing (scripts/setup.sh installs it)" >&2
    exit 2
}

mapfile -d '' -t files < <(git ls-files -z --cached --others --exclude-standard --deduplicate -- \
    '*.cpp' '*.h' '*.inl' '*.c' '*.cc' '*.hpp' | LC_ALL=C sort -z)
differ=()
checked=0
for file in "${files[@]}"; do
    # A tracked file deleted from the work tree is not there to check.
    [[ -f "${file}" ]] || continue
    checked=$((checked + 1))
    "${format}" --style="file:${root}/.clang-format" "${file}" | cmp -s - "${file}" || differ+=("${file}")
done

if [[ ${#differ[@]} -gt 0 ]]; then
    echo "format: these files are not as ${format} formats them (${format} -i FILE... formats them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
echo "format: ${checked} C++ files, all as ${format} formats them"
