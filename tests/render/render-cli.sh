#!/usr/bin/env bash
# The renderer as a program: exit codes, one-line errors on stderr, and the files it leaves.
# Usage: render-cli.sh PATH/TO/tromvale-render
set -uo pipefail
render="$(realpath "$1")"
work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Bad input: non-zero exit, one line on stderr, nothing written.
for args in "--rate 1" "--block 0" "--channels 3" "--midi ${work}/missing.mid" "--set nosuch=1" "--frobnicate"; do
    # shellcheck disable=SC2086
    "${render}" ${args} -o "${work}/out.wav" >"${work}/stdout" 2>"${work}/stderr"
    code=$?
    [[ ${code} -ne 0 ]] || fail "${args}: exit code 0"
    [[ $(wc -l <"${work}/stderr") -eq 1 ]] || fail "${args}: stderr is not one line: $(cat "${work}/stderr")"
    grep -q '^tromvale-render: ' "${work}/stderr" || fail "${args}: stderr: $(cat "${work}/stderr")"
    [[ $(find "${work}" -name 'out*' | wc -l) -eq 0 ]] || fail "${args}: left files behind"
done

"${render}" --help >"${work}/stdout" 2>"${work}/stderr" || fail "--help: non-zero exit"
grep -q -- '--plugin PATH' "${work}/stdout" || fail "--help prints no usage"

# A good run leaves exactly the files asked for, with no temporary files beside them.
(cd "${work}" && "${render}" --tail 0.1 -o demo.wav --png demo.png --state-out demo.state 2>"${work}/stderr") ||
    fail "demo render: $(cat "${work}/stderr")"
for f in demo.wav demo.png demo.state; do
    [[ -s "${work}/${f}" ]] || fail "demo render wrote no ${f}"
done
leftovers=$(find "${work}" -maxdepth 1 -type f ! -name 'demo.*' ! -name 'std*' | wc -l)
[[ ${leftovers} -eq 0 ]] || fail "demo render left temporary files: $(ls "${work}")"
head -c 4 "${work}/demo.wav" | grep -q RIFF || fail "demo.wav is not a WAV file"

exit $((failures > 0))
