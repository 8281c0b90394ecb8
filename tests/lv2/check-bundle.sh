#!/usr/bin/env bash
# The built LV2 bundle as LV2's own tools read it: what it holds, its Turtle against the LV2
# schemas (lv2_validate, with sord_validate from sordi), the plug-in, its ports and its UI as
# lilv sees them (lv2ls, lv2info), its five parameters as the Turtle states them (sordi: this
# lv2info lists ports only), and the module's exports.
# Usage: check-bundle.sh PATH/TO/Tromvale.lv2   (exit 77: skipped, a tool is missing)
set -uo pipefail
bundle="$(realpath "$1")"
uri="https://briv.invalid/plugins/tromvale"

source "$(dirname "${BASH_SOURCE[0]}")/../support/require-tools.sh"
require_tools lv2_validate sord_validate sordi lv2info lv2ls nm

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
passed=0
failed=0

check() { # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@" >"${work}/out" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: ${what}"
        sed 's/^/    /' "${work}/out"
    fi
}

# The Turtle as N-Triples, relative IRIs resolved against each file, as an LV2 host reads them.
triples() {
    local f
    for f in manifest.ttl dsp.ttl ui.ttl; do
        sordi "${bundle}/${f}" "file://${bundle}/${f}" || return 1
    done
}
triples >"${work}/triples.nt" 2>"${work}/sordi.err" || {
    echo "FAIL: sordi cannot read the Turtle"
    cat "${work}/sordi.err"
    exit 1
}

# --- what the bundle holds
check "the bundle holds the three Turtle files and the module" \
    test "$(cd "${bundle}" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./dsp.ttl ./libTromvale.so ./manifest.ttl ./ui.ttl "

exports_only_descriptors() {
    diff <(nm -D --defined-only "${bundle}/libTromvale.so" | awk '{print $3}' | sort) <(printf 'lv2_descriptor\nlv2ui_descriptor\n')
}
check "the module exports the plug-in's and the UI's descriptors and nothing else" exports_only_descriptors

# --- the Turtle against the LV2 schemas
validates() {
    lv2_validate "${bundle}"/*.ttl 2>&1 | grep -v '^Skipping file' >"${work}/validate" || true
    cat "${work}/validate"
    lv2_validate "${bundle}"/*.ttl >/dev/null 2>&1 && grep -q '^Found 0 errors' "${work}/validate"
}
check "lv2_validate finds no error" validates

# No triple points into the bundle's own files but the links that LV2 defines for them: JUCE's
# unmended wrapper writes the maker's empty web site and e-mail address as the Turtle file itself.
only_binary_and_see_also_name_files() {
    ! grep -v -e '<http://lv2plug.in/ns/lv2core#binary>' -e '<http://www.w3.org/2000/01/rdf-schema#seeAlso>' \
        "${work}/triples.nt" | grep -F "<file://"
}
check "no data names the bundle's own files" only_binary_and_see_also_name_files
check "no author data but the maker's name" \
    test "$(grep -c -e 'foaf/0.1/homepage' -e 'foaf/0.1/mbox' "${work}/triples.nt")" = 0
check "no preset (the instrument's one program has no name)" \
    test "$(grep -c 'presets#Preset' "${work}/triples.nt")" = 0

# --- the plug-in as lilv finds it: the bundle first on the path, then the LV2 schema bundles of /usr/lib/lv2
mkdir "${work}/lv2"
ln -s "${bundle}" "${work}/lv2/Tromvale.lv2"
export LV2_PATH="${work}/lv2:/usr/lib/lv2"
check "lv2ls lists the plug-in by its URI" test "$(lv2ls 2>/dev/null | grep -c -x -F "${uri}")" = 1
lv2info "${uri}" >"${work}/info" 2>"${work}/info.err"
info_has() { # info_has EXTENDED-REGEX...
    local pattern
    for pattern in "$@"; do
        grep -q -E "${pattern}" "${work}/info" || {
            echo "lv2info shows no line matching: ${pattern}"
            return 1
        }
    done
}
check "lv2info reads the plug-in from this bundle" \
    info_has "^${uri}\$" "^\s+Name:\s+Tromvale\$" "^\s+Class:\s+Instrument Plugin\$" "^\s+Author:\s+BRIV\$" \
    "^\s+Bundle:\s+file://${work}/lv2/Tromvale.lv2/\$" "^\s+Binary:\s+file://.*/Tromvale.lv2/libTromvale.so\$"
check "lv2info shows the X11 UI" \
    info_has "^\s+${uri}:UI\$" "^\s+Class:\s+http://lv2plug.in/ns/extensions/ui#X11UI\$"
check "lv2info shows the required features" \
    info_has "^\s+Required Features:" "^\s+(Required Features:)?\s+http://lv2plug.in/ns/ext/options#options\$" \
    "^\s+(Required Features:)?\s+http://lv2plug.in/ns/ext/urid#map\$" \
    "^\s+(Required Features:)?\s+http://lv2plug.in/ns/ext/buf-size#boundedBlockLength\$" \
    "^\s+Extension Data:\s+http://lv2plug.in/ns/ext/state#interface\$"

ports() { awk '/^\tPort [0-9]+:/ {port=$2} /^\t\tSymbol:/ {print port, $2}' "${work}/info" | tr '\n' ' '; }
check "lv2info shows the seven ports: stereo out, events in and out, latency, free-wheeling, enabled" \
    test "$(ports)" = "0: audio_out_1 1: audio_out_2 2: in 3: out 4: latency 5: freeWheeling 6: enabled "
check "lv2info reports no warning or error" test ! -s "${work}/info.err"

# --- the five parameters: label, range type, default, minimum, maximum
parameter() { # parameter ID PROPERTY: the objects of the property, one line each
    grep -F "<${uri}:$1> <$2>" "${work}/triples.nt" | sed -E 's/^<[^>]*> <[^>]*> //; s/ \.$//; s/\^\^<[^>]*>$//'
}
lv2=http://lv2plug.in/ns/lv2core
while IFS='|' read -r id label range default minimum maximum; do
    described() {
        test "$(parameter "${id}" http://www.w3.org/1999/02/22-rdf-syntax-ns#type)" = "<${lv2}#Parameter>" &&
            test "$(parameter "${id}" http://www.w3.org/2000/01/rdf-schema#label)" = "\"${label}\"" &&
            test "$(parameter "${id}" http://www.w3.org/2000/01/rdf-schema#range)" = "<http://lv2plug.in/ns/ext/atom#${range}>" &&
            test "$(parameter "${id}" "${lv2}#default")" = "\"${default}\"" &&
            test "$(parameter "${id}" "${lv2}#minimum")" = "\"${minimum}\"" &&
            test "$(parameter "${id}" "${lv2}#maximum")" = "\"${maximum}\"" &&
            grep -q -F "<${uri}> <http://lv2plug.in/ns/ext/patch#writable> <${uri}:${id}>" "${work}/triples.nt"
    }
    check "parameter ${id}: \"${label}\", ${range} ${minimum} to ${maximum}, default ${default}, writable" described
done <<'EOF'
brightness|Brilliance|Float|0.6|0|1
attack|Attack (ms)|Float|24|5|180
release|Release (ms)|Float|150|30|800
level|Level (dB)|Float|-12|-36|0
ensemble|Trumpet ensemble|Bool|0|0|1
EOF
check "exactly five parameters" \
    test "$(grep -c -F "<${uri}> <http://lv2plug.in/ns/ext/patch#writable>" "${work}/triples.nt")" = 5

echo "lv2 bundle: ${passed} passed, ${failed} failed"
[[ ${failed} -eq 0 ]]
