"""What the Python checks share (as checks.sh does for the shell checks): each check printed as
"ok: NAME" or "FAILED: NAME" with its detail, the failures counted, waiting for a condition, and
the tools a check needs."""
import os
import shutil
import sys
import time

failures = []


def check(name, ok, detail=""):
    print(("ok: " if ok else "FAILED: ") + name + ("" if ok or not detail else "\n  " + detail), flush=True)
    if not ok:
        failures.append(name)
    return ok


def wait_until(seconds, condition, interval=0.05):
    """The condition's first true value within that many seconds, or its last false one."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def require_tools(tools, missing=()):
    """Exits where a tool (or anything named in missing) is not installed: with 77 (skipped), or
    under CI, where it is a missing install step that a skip would hide, with 1 (as
    tests/support/require-tools.sh does)."""
    missing = [tool for tool in tools if shutil.which(tool) is None] + list(missing)
    if not missing:
        return
    if os.environ.get("CI", "") not in ("", "false"):
        print(f"FAILED: {', '.join(missing)} not installed, though scripts/setup.sh should have installed it")
        sys.exit(1)
    print(f"skipped: {', '.join(missing)} not installed (scripts/setup.sh installs it)")
    sys.exit(77)
