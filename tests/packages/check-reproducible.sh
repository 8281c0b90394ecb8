#!/usr/bin/env bash
# The packages are the same bytes wherever they are made: this clone's sources as they stand
# (the files git tracks, and new ones it does not ignore), copied into a second folder of another
# path and depth, are built and packaged there by scripts/package.sh, and each package in dist/
# must equal the second folder's byte for byte. Where one differs, the files inside it that differ
# are named. The second build shares the first's compiler cache, which hits across folders
# (docs/packaging.md), so it costs little more than linking and packing.
#   check-reproducible.sh SOURCE_DIR SCRATCH_DIR
# The second folder is SCRATCH_DIR/elsewhere/tromvale; it is removed when every package is the
# same, and kept for a look otherwise.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"

source_dir="$(realpath "$1")"
scratch="$2"
second="${scratch}/elsewhere/tromvale"
rm -rf "${scratch}"
mkdir -p "${second}"

# sources: the files of the clone, NUL-separated; without git (sources unpacked from an archive),
# everything but the build trees and the packages.
sources() {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard --deduplicate |
            while IFS= read -r -d '' file; do [[ -e "${file}" ]] && printf '%s\0' "${file}"; done
    else
        find . \( -path ./build -o -path ./dist \) -prune -o -type f -print0
    fi
}
(cd "${source_dir}" && sources | tar --null --files-from=- -cf -) | tar -xf - -C "${second}"
check "the sources are copied into a second folder" "0" "$?"

start=${SECONDS}
(cd "${second}" && scripts/package.sh) >"${scratch}/package.log" 2>&1
status=$?
check "scripts/package.sh makes the packages in the second folder" "0" "${status}"
if [[ ${status} -ne 0 ]]; then
    tail -n 40 "${scratch}/package.log"
    checks_summary "reproducible packages"
    exit
fi
echo "the second folder's build and packages took $((SECONDS - start)) s"

# unpack PACKAGE DIR: its files, as a user (or dpkg, with its control files) finds them; the
# installer stays whole.
unpack() {
    mkdir -p "$2"
    case "$1" in
        *.zip) unzip -q "$1" -d "$2" ;;
        *.tar.gz) tar -xzf "$1" -C "$2" ;;
        *.deb) dpkg-deb -R "$1" "$2" ;;
        *) cp "$1" "$2/" ;;
    esac
}

dist="${source_dir}/dist"
while read -r _ name; do
    if cmp -s "${dist}/${name}" "${second}/dist/${name}"; then
        check "${name} is the same in both folders" same same
    else
        work="${scratch}/differ/${name}"
        unpack "${dist}/${name}" "${work}/first"
        unpack "${second}/dist/${name}" "${work}/second"
        check "${name} is the same in both folders" same \
            "different: $(diff -rq "${work}/first" "${work}/second" 2>&1 | sed "s|${work}/||g")"
    fi
done <"${dist}/SHA256SUMS"

[[ ${failed} -eq 0 ]] && rm -rf "${scratch}"
checks_summary "reproducible packages"
