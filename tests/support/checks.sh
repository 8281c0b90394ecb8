# Sourced by the shell checks of built artefacts (tests/windows, tests/packages).
#   check NAME EXPECTED ACTUAL   prints "ok: NAME", or "FAILED: NAME" with both values
#   checks_summary LABEL         prints "LABEL: N passed, N failed"; fails if any check failed
#   check_gtest NAME XML EXIT LOG  a check that a GoogleTest program passed, by its XML report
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

# check_gtest NAME XML EXIT LOG: a check that a GoogleTest program run with
# --gtest_output=xml:XML passed, by its XML report and exit status (gtest-xml.cmake); on failure
# it prints the report's failures and the end of the program's output, LOG.
check_gtest() {
    local name="$1" xml="$2" status="$3" log="$4"
    local verdict result=0
    verdict=$(cmake -DXML="${xml}" -DEXIT="${status}" -P "${BASH_SOURCE[0]%/*}/gtest-xml.cmake" 2>&1) || result=$?
    check "${name}" "passed" "$([[ ${result} -eq 0 ]] && echo passed || echo failed)"
    echo "${verdict}" | tail -n 1
    if [[ ${result} -ne 0 ]]; then
        echo "${verdict}" | head -n 60
        echo "--- the end of the program's output:"
        tail -n 40 "${log}"
    fi
}
