# Sourced by the shell checks of built artefacts (tests/windows, tests/packages).
#   check NAME EXPECTED ACTUAL   prints "ok: NAME", or "FAILED: NAME" with both values
#   checks_summary LABEL         prints "LABEL: N passed, N failed"; fails if any check failed
#   gtest_result LOG EXIT        sets gtest_passed and gtest_failed from a GoogleTest program's
#                                log and exit status
#   check_gtest NAME LOG EXIT    a check that the program passed, with its failures from the log
passed=0
failed=0

check() {
    if [[ "$2" == "$3" ]]; then
        passed=$((passed + 1))
        echo "ok: $1"
    else
        failed=$((failed + 1))
        echo "FAILED: $1"
        echo "  expected: $(printf '%q' "$2")"
        echo "  actual:   $(printf '%q' "$3")"
    fi
}

checks_summary() {
    echo "$1: ${passed} passed, ${failed} failed"
    [[ ${failed} -eq 0 ]]
}

# A program that crashes under Wine can still exit 0: count what GoogleTest printed for each
# test, and require its closing summary. A test that started and never finished is a failure.
gtest_result() {
    local log="$1" status="$2"
    local started skipped unfinished
    started=$(grep -c '^\[ RUN      \]' "${log}" || true)
    gtest_passed=$(grep -c '^\[       OK \]' "${log}" || true)
    gtest_failed=$(grep -c '^\[  FAILED  \] .* ([0-9]* ms)$' "${log}" || true)
    skipped=$(grep -c '^\[  SKIPPED \] .* ([0-9]* ms)$' "${log}" || true)
    unfinished=$((started - gtest_passed - gtest_failed - skipped))
    if [[ ${unfinished} -gt 0 ]] || ! grep -q '^\[==========\] .* ran\.' "${log}"; then
        echo "The test program did not finish (${started} started, exit ${status})." >&2
        gtest_failed=$((gtest_failed + (unfinished > 0 ? unfinished : 1)))
    elif [[ ${started} -eq 0 || (${status} -ne 0 && ${gtest_failed} -eq 0) ]]; then
        gtest_failed=$((gtest_failed + 1))
    fi
}

check_gtest() {
    local name="$1" log="$2" status="$3"
    gtest_result "${log}" "${status}"
    check "${name} (${gtest_passed} passed)" "0 failed" "${gtest_failed} failed"
    [[ ${gtest_failed} -eq 0 ]] || grep -B 5 '^\[  FAILED  \]' "${log}" | head -n 60
}
