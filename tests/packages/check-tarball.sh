#!/usr/bin/env bash
# The Linux tarball as a user unpacks it: its renderer renders the demo from its folder, with the
# module beside it.
#   check-tarball.sh Tromvale-VERSION-linux-x86_64.tar.gz
set -euo pipefail
tarball="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

tar -xzf "${tarball}" -C "${work}"
"${work}/$(basename "${tarball}" .tar.gz)/tromvale-render" -o "${work}/demo.wav"
[[ -s "${work}/demo.wav" ]]
