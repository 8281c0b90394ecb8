#!/usr/bin/env bash
# scripts/setup.sh reads every name of its extra list, however the list is written, and its check
# names each package that is not installed. It installs nothing here: --list and --check only.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
setup="${here}/../../scripts/setup.sh"
source "${here}/../support/checks.sh"

base=$(env -u TROMVALE_EXTRA_PACKAGES "${setup}" --list)
check "the base list is not empty" "yes" "$([[ -n "${base}" ]] && echo yes || echo no)"

# Each row: a name, the extra list as written, and the names it must add, in order.
while IFS='|' read -r name written expected; do
    listed=$(TROMVALE_EXTRA_PACKAGES="$(printf '%b' "${written}")" "${setup}" --list)
    check "${name}" "$(printf '%s\n%s' "${base}" "${expected// /$'\n'}" | sed '/^$/d')" "${listed}"
done <<'ROWS'
one line|clang-14 wine64 nsis|clang-14 wine64 nsis
two lines, the second indented|clang-14 wine64 nsis help2man\n    dpkg-dev lintian unzip|clang-14 wine64 nsis help2man dpkg-dev lintian unzip
tabs and blank lines|\tjackd2\n\n\txdotool\t\n|jackd2 xdotool
only white space|  \n\t |
ROWS

# dpkg is installed on every Debian system; the other name is on none.
absent=tromvale-no-such-package
output=$(TROMVALE_EXTRA_PACKAGES=$'dpkg\n  '"${absent}" "${setup}" --check 2>&1)
status=$?
check "--check fails when a package is missing" 1 "${status}"
check "--check names the missing package, and only it" \
    "setup: these packages are not installed: ${absent}" "${output}"

"${setup}" --bogus >/dev/null 2>&1
check "an unknown option is refused" 2 "$?"

checks_summary "setup lists"
