#!/usr/bin/env bash
# The VST3 conformance tools on the built Linux module: the SDK's validator, plain and extensive
# (-e), and pluginval at strictness level 10, with its editor tests (under Xvfb) and without them.
#   VST3_VALIDATOR=PATH PLUGINVAL=PATH scripts/test-conformance.sh [PATH/TO/Tromvale.vst3]
# (default module: build/release's, built if needed). Neither tool is in Debian's archive, and the
# project neither builds nor fetches them: they are taken from the paths that VST3_VALIDATOR and
# PLUGINVAL name, and a tool whose variable is unset is skipped, saying so (with both unset the
# step passes as skipped). Each tool's output is read test by test: one failure is tolerated, by
# name (below); any other failure, a crash or an unfinished run fails the step. Logs:
# build/release/conformance (or $TROMVALE_CONFORMANCE_LOGS).
# pluginval's random seed is fixed, so that a run can be repeated; $TROMVALE_PLUGINVAL_SEED sets it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

validator="${VST3_VALIDATOR:-}"
pluginval="${PLUGINVAL:-}"
seed="${TROMVALE_PLUGINVAL_SEED:-0x7472}"

# The one failure that follows from the design: the instrument has no presets, so its one
# program (which JUCE's VST3 wrapper publishes in the "Factory Presets" list) has an empty name,
# as getProgramName returns for every index. The validator wants every program named.
# Each entry: the validator's test name, a tab, and its ERROR line.
tolerated_validator_errors=$'Scan Programs\tProgramlist 000->Program 000: has no name!!!'

if [[ -z "${validator}" && -z "${pluginval}" ]]; then
    echo "conformance: skipped, neither VST3_VALIDATOR nor PLUGINVAL names a tool"
    exit 0
fi
# A variable that is set must name a program: a wrong path is a failure, not a skip.
for tool in "${validator}" "${pluginval}"; do
    if [[ -n "${tool}" && ! -x "${tool}" ]]; then
        echo "conformance: FAILED: ${tool} is not an executable program" >&2
        exit 1
    fi
done

build_dir="${build_root}/release"
if [[ $# -gt 0 ]]; then
    module="$(realpath "$1")"
else
    "${repo_root}/scripts/setup.sh"
    preset release -- Tromvale_VST3
    module="$(vst3_bundle "${build_dir}")"
fi
logs="${TROMVALE_CONFORMANCE_LOGS:-${build_dir}/conformance}"
mkdir -p "${logs}"

failures=0
# fail LOG MESSAGE: reports a failed run with the end of its log.
fail() {
    echo "conformance: FAILED: $2" >&2
    echo "--- the end of $1:" >&2
    tail -n 15 "$1" >&2
    failures=$((failures + 1))
}

# check_validator NAME LOG EXIT_CODE: every test ends in "[Succeeded]" or "[XXXXXXX Failed]"
# after its "[Name]" line; the counts must agree with the closing "Result:" line, every ERROR
# line must be a tolerated one, in its own test, and every failed test must have said why.
check_validator() {
    local name="$1" log="$2" code="$3"
    local summary
    summary=$(awk -v tolerated="${tolerated_validator_errors}" '
        BEGIN { n = split(tolerated, rows, "\n"); for (i = 1; i <= n; i++) allowed[rows[i]] = 1 }
        /^\[Succeeded\]$/ { passed++; test = ""; next }
        /^\[XXXXXXX Failed\]$/ {
            failed++
            if (!(test in erred)) print "failed without an ERROR line: " test
            test = ""
            next
        }
        /^\[.*\]$/ { test = substr($0, 2, length($0) - 2); next }
        /^ERROR: / {
            error = test "\t" substr($0, 8)
            erred[test] = 1
            if (!(error in allowed)) print "not tolerated: [" test "] " substr($0, 8)
            next
        }
        /^Result: [0-9]+ tests passed, [0-9]+ tests failed$/ { result_passed = $2; result_failed = $5; results++ }
        END {
            if (results != 1) print "no closing Result line"
            else if (result_passed != passed || result_failed != failed)
                print "counted " passed " passed and " failed " failed, the Result line says otherwise"
            printf "summary %d %d\n", passed, failed
        }' "${log}")
    local problems passed failed
    problems=$(grep -v '^summary ' <<<"${summary}" || true)
    read -r _ passed failed < <(grep '^summary ' <<<"${summary}")
    if [[ -n "${problems}" ]]; then
        fail "${log}" "${name}:"$'\n'"${problems}"
    elif ! ((code == 0 && failed == 0 || code == 255 && failed > 0)); then
        # The validator exits with -1 when a test failed; anything else is a crash or an abort.
        fail "${log}" "${name}: exit code ${code} after ${passed} passed and ${failed} failed"
    else
        local note=""
        ((failed == 0)) || note=" (tolerated: the program without a name)"
        echo "conformance: ${name}: ${passed} passed, ${failed} failed${note}"
    fi
}

# check_pluginval NAME LOG EXIT_CODE: exit 0, "SUCCESS" as its last word, every group of tests
# completed, and no warning or failure line (an illegal allocation on the audio thread is only a
# "!!! WARNING" there).
check_pluginval() {
    local name="$1" log="$2" code="$3"
    local problems
    problems=$(awk '
        /^Starting tests in: / { group = substr($0, 20); sub(/\.\.\.$/, "", group); open[group] = 1; started++ }
        /^Completed tests in / { delete open[substr($0, 20)] }
        /^!!!|\*\*\* FAILED|^FAILURE$|FAILED!!/ { print }
        NF { last = $0 }
        END {
            for (group in open) print "not completed: " group
            if (started == 0) print "no tests ran"
            if (last != "SUCCESS") print "the last line is not SUCCESS: " last
        }' "${log}")
    if [[ -n "${problems}" || ${code} -ne 0 ]]; then
        fail "${log}" "${name}, exit code ${code}${problems:+$'\n'${problems}}"
    else
        echo "conformance: ${name}: $(grep -c '^Completed tests in ' "${log}") groups of tests passed"
    fi
}

# run_tool LOG COMMAND...: runs it, its output into LOG; sets code. Each command below carries its
# own time limit (timeout), inside the virtual display where it has one.
run_tool() {
    local log="$1"
    shift
    code=0
    "$@" >"${log}" 2>&1 || code=$?
}

if [[ -n "${validator}" ]]; then
    run_tool "${logs}/validator.log" timeout 600 "${validator}" "${module}"
    check_validator "validator" "${logs}/validator.log" "${code}"
    run_tool "${logs}/validator-extensive.log" timeout 600 "${validator}" -e "${module}"
    check_validator "validator -e" "${logs}/validator-extensive.log" "${code}"
else
    echo "conformance: validator skipped, VST3_VALIDATOR is not set"
fi

if [[ -n "${pluginval}" ]]; then
    # pluginval reads any of its options from the environment too (VERBOSE, REPEAT, TIMEOUT_MS,
    # ...): only the command line may set them here.
    pluginval_run=(env -u VALIDATE -u SAMPLE_RATES -u BLOCK_SIZES -u RANDOM_SEED -u DATA_FILE
                   -u STRICTNESS_LEVEL -u TIMEOUT_MS -u REPEAT -u RANDOMISE -u SKIP_GUI_TESTS
                   -u DISABLED_TESTS -u VST3VALIDATOR -u OUTPUT_DIR -u OUTPUT_FILENAME -u VERBOSE
                   timeout 1200 "${pluginval}" --strictness-level 10 --random-seed "${seed}")
    run_tool "${logs}/pluginval-editor.log" "${repo_root}/tests/support/virtual-display.sh" "${pluginval_run[@]}" \
        --validate "${module}"
    check_pluginval "pluginval --strictness-level 10 (seed ${seed})" "${logs}/pluginval-editor.log" "${code}"
    run_tool "${logs}/pluginval-headless.log" env -u DISPLAY -u WAYLAND_DISPLAY "${pluginval_run[@]}" \
        --skip-gui-tests --validate "${module}"
    check_pluginval "pluginval --strictness-level 10 --skip-gui-tests (seed ${seed})" \
        "${logs}/pluginval-headless.log" "${code}"
else
    echo "conformance: pluginval skipped, PLUGINVAL is not set"
fi

if ((failures > 0)); then
    echo "conformance: ${failures} runs failed; logs in ${logs}" >&2
    exit 1
fi
echo "conformance: passed"
