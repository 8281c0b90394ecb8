#!/usr/bin/env bash
# Writes the Debian package's changelog, gzipped as Debian ships it (no name, no timestamp), from
# CHANGELOG.md: one entry per "## VERSION (YYYY-MM-DD)" section, made of its "- " items and their
# continuation lines. Fails unless the newest section is the version being packaged.
#   make-changelog.sh CHANGELOG.md VERSION PACKAGE "MAINTAINER <ADDRESS>" OUTPUT.gz
set -euo pipefail

changelog="$1" version="$2" package="$3" maintainer="$4" output="$5"

newest=$(sed -n 's/^## \([^ ]*\) (.*)$/\1/p' "${changelog}" | head -n 1)
if [[ "${newest}" != "${version}" ]]; then
    echo "${changelog}: the newest release is '${newest}', but VERSION says '${version}'" >&2
    exit 1
fi

awk -v package="${package}" -v maintainer="${maintainer}" '
    function close_entry() { if (date != "") printf "\n -- %s  %s\n", maintainer, date }
    /^## [^ ]+ \([0-9][0-9-]*\)$/ {
        close_entry()
        if (date != "") print ""
        command = "date -u -R -d " substr($3, 2, 10)
        command | getline date
        close(command)
        printf "%s (%s) unstable; urgency=medium\n\n", package, $2
        next
    }
    date != "" && /^- / { print "  * " substr($0, 3) }
    date != "" && /^  [^ ]/ { print "    " substr($0, 3) }
    END { close_entry() }
' "${changelog}" | gzip -9n >"${output}"
