#!/usr/bin/python3
"""The Linux standalone application's notices in its window, under a virtual display, as a user
meets them: started on a damaged settings file, and on settings that name an audio device there is
not, a banner across the top of the window's content says so (and stderr once), until its Dismiss
button is clicked or Escape is pressed; then it is gone and the panel shows whole again. The
JACK server's shutting down is checked by jack-standalone.py with the same helpers.
Usage: notices.py PATH/TO/Tromvale   (exit 77: skipped, a tool is missing)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, SUPPORT)

import window_pixels  # noqa: E402  (tests/support)
from checks import check, failures, require_tools, wait_until  # noqa: E402

# The standalone window: the editor (620 x 370) in JUCE's frame, a 1-pixel border and a 26-pixel
# title bar (no window manager runs under Xvfb); the banner's colours (NoticeBanner.h).
WINDOW_SIZE = (622, 398)
CONTENT_TOP = 27
BANNER_COLOUR = 0x2E4A4F
PANEL_COLOUR = 0x18282B
DISMISS_X = 1 + 620 - 8 - 76 // 2  # the middle of the Dismiss button, at the banner's right

def banner_height(window):
    """The height of the notice banner at the top of the window's content (the rows of the
    banner's colour down its left margin), 0 while none shows."""
    picture = window_pixels.pixels(window)
    height = 0
    while picture is not None and window_pixels.matching(picture, (4, CONTENT_TOP + height, 2, 1), BANNER_COLOUR) == 2:
        height += 1
    return height


def shows_panel_title(window):
    """Whether the panel's own title band shows where the banner was: the panel's colour at the
    top-left of the content."""
    return window_pixels.matching(window_pixels.pixels(window), (4, CONTENT_TOP, 12, 8), PANEL_COLOUR) == 96


def dismiss_by_click(window):
    """Clicks the banner's Dismiss button; True once the banner is gone and the panel shows."""
    height = banner_height(window)
    subprocess.run(["xdotool", "mousemove", "--window", window, str(DISMISS_X), str(CONTENT_TOP + height // 2),
                    "click", "1"], check=True)
    return bool(wait_until(3, lambda: banner_height(window) == 0 and shows_panel_title(window)))


def find_window(pid):
    result = subprocess.run(
        ["bash", "-c", 'source "$0"; x11_wait_for_window --owned "$@"', os.path.join(SUPPORT, "x11-window.sh"),
         "15", str(pid), "Tromvale", *map(str, WINDOW_SIZE), *map(str, WINDOW_SIZE)],
        capture_output=True, text=True)
    return result.stdout.split()[0] if result.returncode == 0 and result.stdout.split() else None


def run_case(name, settings, said, dismiss, work):
    """Starts the application on that settings file; checks that the banner shows, that stderr
    says `said` once, and that dismiss(window) takes the banner away."""
    home = os.path.join(work, name)
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", "Tromvale.settings"), "w") as file:
        file.write(settings)
    log = os.path.join(work, name + ".log")
    with open(log, "w") as output:
        app = subprocess.Popen([APP], env=dict(os.environ, HOME=home), stdout=output, stderr=subprocess.STDOUT)
    try:
        window = find_window(app.pid)
        if not check(f"{name}: the window is shown", window is not None):
            return
        shown = wait_until(5, lambda: banner_height(window))
        check(f"{name}: the notice shows across the top of the window", shown >= 40, f"banner height {shown}")
        with open(log, errors="replace") as output:
            text = output.read()
        check(f"{name}: stderr says it once", text.count(said) == 1, text)
        if shown:
            check(f"{name}: dismissed, the notice goes and the panel shows whole", dismiss(window))
        app.send_signal(signal.SIGTERM)
        check(f"{name}: ends with status 0 when asked to", app.wait(20) == 0)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def dismiss_by_escape(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", "--window", window, "Escape"], check=True)
    return bool(wait_until(3, lambda: banner_height(window) == 0 and shows_panel_title(window)))


def on_display():
    work = tempfile.mkdtemp(prefix="tromvale-notices-")
    try:
        run_case("damaged settings",
                 '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="filterState" val="8.damaged"/>\n'
                 "</PROPERTIES>\n",
                 "could not all be read", dismiss_by_click, work)
        run_case("missing device",
                 '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="audioSetup">\n'
                 '    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="hw:97,0" audioInputDeviceName=""/>\n'
                 "  </VALUE>\n</PROPERTIES>\n",
                 'audio device "hw:97,0" (ALSA) could not be opened', dismiss_by_escape, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    global APP
    if len(sys.argv) == 3 and sys.argv[1] == "--on-display":
        APP = sys.argv[2]
        on_display()
        print(f"notices: {len(failures)} failed")
        sys.exit(1 if failures else 0)

    require_tools(("xdotool", "xvfb-run", "xwininfo"))
    os.execv(os.path.join(SUPPORT, "virtual-display.sh"),
             ["virtual-display.sh", sys.executable, os.path.abspath(__file__), "--on-display",
              os.path.realpath(sys.argv[1])])


APP = None

if __name__ == "__main__":
    main()
