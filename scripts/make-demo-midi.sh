#!/usr/bin/env bash
# Regenerates assets/demo-fanfare.mid, the demo phrase, from its source (tools/render/DemoPhrase.cpp).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build_dir="${build_root}/release"
preset release -- tromvale_make_demo_midi
"${build_dir}/tools/render/tromvale-make-demo-midi" "${repo_root}/assets/demo-fanfare.mid"
echo "Wrote ${repo_root}/assets/demo-fanfare.mid"
