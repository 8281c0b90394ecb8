#!/usr/bin/env bash
# The README that a package ships, as a user unpacks it: it is there, it is the one made for the
# packages (packaging/make-readme.sh), and every link in it resolves inside the package: inside
# the archive's top folder, or inside the .deb's documents folder.
#   check-readme.sh PACKAGE   a .zip, .tar.gz or .deb
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${here}/../support/checks.sh"

package="$(realpath "$1")"
name="$(basename "${package}")"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

case "${name}" in
    *.zip) unzip -q "${package}" -d "${work}" && root="${work}/${name%.zip}" ;;
    *.tar.gz) tar -xzf "${package}" -C "${work}" && root="${work}/${name%.tar.gz}" ;;
    *.deb) dpkg-deb -x "${package}" "${work}" && root="${work}/usr/share/doc/$(dpkg-deb -f "${package}" Package)" ;;
esac
readme="${root}/README.md"

check "${name} ships README.md" yes "$([[ -f "${readme}" ]] && echo yes || echo no)"
check "its README is the packages' (no mark of what is left out remains)" "" \
    "$(grep -n '<!-- packages:' "${readme}" 2>/dev/null)"
check "every link of its README resolves inside the package" "" \
    "$("${here}/../support/broken-links.py" "${root}" "${readme}" 2>&1 | sed "s|${work}/||g")"
checks_summary "README of ${name}"
