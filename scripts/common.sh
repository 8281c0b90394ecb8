# Shared by the scripts: paths, the cached, parallel build of one configuration, and the presets.
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The build trees are CMakePresets.json's: build/PRESET.
build_root="${repo_root}/build"
windows_build_dir="${build_root}/win-release"
dist_dir="${repo_root}/dist"
jobs="${TROMVALE_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="${repo_root}"
# Sanitizer builds carry debug information, for which ccache would otherwise key every object on
# its build folder: a fresh clone elsewhere (as CI makes) would then miss the cache entirely.
export CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-${HOME}/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# Builds and packages carry the date of the newest release in CHANGELOG.md wherever a date gets
# in (JUCE's compile date, the packages' timestamps), as Debian's tools take it from the newest
# changelog entry: the same sources then give the same bytes.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH=$(date -u -d "$(sed -n 's/^## [^ ]* (\([0-9-]*\))$/\1/p' "${repo_root}/CHANGELOG.md" | head -n 1)" +%s)
    export SOURCE_DATE_EPOCH
fi

tromvale_version() {
    head -n 1 "${repo_root}/VERSION"
}

# preset NAME [cmake options...] [-- TARGET...]: configures one preset of CMakePresets.json (its
# output shown only on failure) and builds the targets named, or else the build preset's.
preset() {
    local name="$1"
    shift
    local options=()
    while [[ $# -gt 0 && "$1" != "--" ]]; do
        options+=("$1")
        shift
    done
    [[ $# -gt 0 ]] && shift
    local targets=()
    for t in "$@"; do targets+=(--target "$t"); done
    local log
    log=$(cmake --preset "${name}" "${options[@]}" 2>&1) || {
        echo "${log}" >&2
        return 1
    }
    cmake --build --preset "${name}" -j "${jobs}" "${targets[@]}"
}

# step NAME: marks the start of a step in the log, with the time of day.
step() {
    echo "== $* ($(date +%T))"
}

vst3_bundle() {
    echo "$1/Tromvale_artefacts/Release/VST3/Tromvale.vst3"
}
