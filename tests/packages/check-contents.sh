#!/usr/bin/env bash
# Checks that a package holds exactly what its manifest (packaging/contents/) lists: every listed
# file and folder is there, and nothing else is.
#   check-contents.sh MANIFEST PACKAGE [ABSENT...]
# PACKAGE is a .zip, .tar.gz or .deb. The manifest has one item a line, its path first (then what
# it is); "#" starts a comment line. A folder ends in "/" (whatever is in it is its own). An
# archive's paths are those inside its one top folder, named like the archive; a .deb's are where
# it installs them. ABSENT names listed items that this build does not make (the LV2 bundle,
# where it is not built).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

manifest="$1"
package="$2"
shift 2
name="$(basename "${package}")"

listed=$(awk '!/^#/ && NF { print $1 }' "${manifest}")
check "$(basename "${manifest}") lists what ${name} holds" "yes" "$([[ -n "${listed}" ]] && echo yes || echo no)"
for absent in "$@"; do
    listed=$(grep -vxF -- "${absent}" <<<"${listed}")
done

case "${name}" in
    *.zip) entries=$(unzip -Z1 "${package}") ;;
    *.tar.gz) entries=$(tar -tzf "${package}") ;;
    *.deb) entries=$(dpkg-deb --fsys-tarfile "${package}" | tar -t | sed 's|^\./|/|') ;;
esac
if [[ "${name}" != *.deb ]]; then
    top="${name%.zip}"
    top="${top%.tar.gz}/"
    check "${name} holds one folder, ${top}" "" "$(grep -v "^${top}" <<<"${entries}")"
    entries=$(sed "s|^${top}||" <<<"${entries}")
fi
# Folders are only the files' structure.
files=$(grep -v '/$' <<<"${entries}")

missing=""
while IFS= read -r item; do
    if [[ "${item}" == */ ]]; then
        grep -q "^${item}" <<<"${files}" || missing+="${item} "
    else
        grep -qxF -- "${item}" <<<"${files}" || missing+="${item} "
    fi
done <<<"${listed}"
unexpected=""
while IFS= read -r file; do
    covered=no
    while IFS= read -r item; do
        if [[ "${file}" == "${item}" || ("${item}" == */ && "${file}" == "${item}"*) ]]; then
            covered=yes
            break
        fi
    done <<<"${listed}"
    [[ ${covered} == yes ]] || unexpected+="${file} "
done <<<"${files}"

check "${name} holds everything its manifest lists" "" "${missing}"
check "${name} holds nothing its manifest does not list" "" "${unexpected}"
checks_summary "contents of ${name}"
