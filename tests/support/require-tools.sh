# Sourced by the test scripts. require_tools TOOL...: exits 77 (ctest's "skipped") with a line
# that says so unless every tool named is installed. Under CI (CI set, and not "false") a missing
# tool fails the test instead: scripts/setup.sh installs every one, so there a missing tool is a
# missing install step, which a skip would hide.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "${tool}" >/dev/null && continue
        if [[ -n "${CI:-}" && "${CI}" != "false" ]]; then
            echo "FAILED: ${tool} is not installed, though scripts/setup.sh should have installed it"
            exit 1
        fi
        echo "skipped: ${tool} is not installed (scripts/setup.sh installs it)"
        exit 77
    done
}
