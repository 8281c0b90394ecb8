# Sourced by the test scripts. require_tools TOOL...: exits 77 (ctest's "skipped") with a line
# that says so unless every tool named is installed.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "${tool}" >/dev/null || {
            echo "skipped: ${tool} is not installed (scripts/setup.sh installs it)"
            exit 77
        }
    done
}
