#!/usr/bin/env bash
# Writes the README that the packages ship, from the project's README.md: what a user of the
# packages needs, without what only a clone has. The lines from a "<!-- packages: leave out -->"
# line to the next "<!-- packages: end -->" line (building and contributing, and the pictures,
# which live in docs/) are left out with the marks, and the blank lines that leaving out brings
# together become one. So the README's links into the source tree stay out of the packages, where
# nothing they name is; the package tests check every link of the result (tests/packages). A
# mark without its partner fails, naming the line.
#   make-readme.sh README.md OUTPUT
set -euo pipefail

readme="$1" output="$2"

awk -v readme="${readme}" '
    function fail(message) { printf "%s:%d: %s\n", readme, NR, message > "/dev/stderr"; failed = 1; exit 1 }
    $0 == "<!-- packages: leave out -->" { if (out) fail("a second \"leave out\" mark before the \"end\""); out = 1; next }
    $0 == "<!-- packages: end -->" { if (!out) fail("an \"end\" mark without its \"leave out\""); out = 0; next }
    out { next }
    /^$/ { if (!blank) print; blank = 1; next }
    { print; blank = 0 }
    END { if (!failed && out) { printf "%s: a \"leave out\" mark without its \"end\"\n", readme > "/dev/stderr"; exit 1 } }
' "${readme}" >"${output}.new"
mv -f "${output}.new" "${output}"
