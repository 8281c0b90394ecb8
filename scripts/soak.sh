#!/usr/bin/env bash
# The long soak run: random MIDI, automation, block sizes and restarts through the built module
# for ten minutes (or the seconds given), with a random seed unless one is given.
#   scripts/soak.sh [seconds] [seed]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-600}"
seed="${2:-$(( (RANDOM << 15) | RANDOM ))}"

"${repo_root}/scripts/setup.sh"
build_dir="${build_root}/release"
preset release -- tromvale_soak

echo "soak: ${seconds} s, seed ${seed} (rerun with: scripts/soak.sh ${seconds} ${seed})"
"${build_dir}/tests/stress/tromvale_soak" --seconds "${seconds}" --seed "${seed}"
