#!/usr/bin/python3
"""A minute of playing the Linux standalone application as a musician would, on a JACK server of
the test's own (jackd's dummy back end, 48 kHz, 64-frame periods of 1.33 ms), under a virtual
display: while a chord is held on the computer keyboard, the test clicks keys of the on-screen
keyboard in quick succession, drags the knobs up and down (a stream of parameter changes, as
automation gives), opens and closes the audio settings dialog, and hides and shows the window
(the standalone application keeps its editor in it). After each of those it presses the chord
again: the keyboard lets its keys go when it loses the focus.

It reports the xruns that the server counted, the cycles in which the recorder (which hears the
application, and so runs after it) began a period or more late, and the latest it began, against
the period. It fails if the application crashes, hangs, stops sounding or does not quit cleanly;
its timing is reported, not checked (docs/realtime.md has the figures).

Usage: jack-stress.py PATH/TO/Tromvale PATH/TO/tromvale_jack_recorder [SECONDS]   (exit 77: skipped)
"""

import importlib.util
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("jack_standalone", os.path.join(HERE, "jack-standalone.py"))
js = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(js)

PERIOD = 64
CHORD_KEYS = ("a", "d", "g")  # C, E and G of the on-screen keyboard's computer-key octave
CLICKED_NOTES = (48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67)
# The knobs' centres, in window coordinates (the editor's knobs are 130 pixels apart in steps of
# 145 from x = 28, their rotary part 63 pixels high from y = 141).
KNOBS = [(js.EDITOR[0] + 28 + 145 * i + 65, js.EDITOR[1] + 141 + 31) for i in range(4)]


def hold_chord(app):
    """Gives the on-screen keyboard the focus (a click on a key it then lets go) and holds the
    chord's keys down."""
    js.click(app.window, js.key_position(84), 0.02)
    js.xdotool("windowfocus", "--sync", app.window)
    js.xdotool("keydown", "--window", app.window, *CHORD_KEYS)


def release_chord(app):
    js.xdotool("keyup", "--window", app.window, *CHORD_KEYS)


def click_keys(app, count):
    for i in range(count):
        js.click(app.window, js.key_position(CLICKED_NOTES[i % len(CLICKED_NOTES)]), 0.02)


def drag_knob(app, knob, steps=12, pixels=6):
    x, y = KNOBS[knob]
    js.xdotool("mousemove", "--window", app.window, x, y, "mousedown", "1")
    for direction in (-1, 1):
        for _ in range(steps):
            js.xdotool("mousemove_relative", "--", 0, direction * pixels)
            time.sleep(0.005)
    js.xdotool("mouseup", "1")


def open_and_close_settings(app):
    """Options > Audio/MIDI Settings..., a second of it open, then Escape; what went wrong, or ""."""
    if not js.click_new_window(app.window, js.OPTIONS_BUTTON, 0):
        return "the Options menu did not open"
    dialog = js.x11_wait(10, app.process.pid, "Audio/MIDI Settings", (100, 100), (2000, 2000))
    if dialog is None:
        return "the settings dialog did not open"
    time.sleep(1.0)
    js.xdotool("key", "Escape")
    if not js.wait_until(5, lambda: dialog not in js.top_level_windows()):
        return "the settings dialog did not close on Escape"
    return ""


def hide_and_show(app):
    js.xdotool("windowunmap", "--sync", app.window)
    time.sleep(0.5)
    js.xdotool("windowmap", "--sync", app.window)
    time.sleep(0.3)


def on_display(app_path, recorder_program, seconds):
    work = tempfile.mkdtemp(prefix="tromvale-jack-stress-")
    server = js.Server(f"tromvale-stress-{os.getpid()}", work)
    env = js.application_env(work, server)
    app = recorder = None
    try:
        server.start(PERIOD)
        recorder = js.Recorder(recorder_program, server, work, seconds + 10)
        app = js.App(app_path, env, work)
        ports = js.wait_until(15, lambda: recorder.output_ports("Tromvale"))
        js.check("the application joins the server with its two ports", len(ports) == 2, f"ports {ports}")
        if app.window is None or len(ports) != 2:
            return
        recorder.connect_from(ports)
        time.sleep(0.5)

        hold_chord(app)
        time.sleep(0.3)
        recorder.start()
        xruns_before = recorder.xruns
        recorder._ask("timing")
        started = time.monotonic()
        rounds = problems = 0
        while time.monotonic() - started < seconds and app.running():
            click_keys(app, 12)
            # A knob takes the focus from the keyboard, which lets the chord go.
            drag_knob(app, rounds % 4)
            release_chord(app)
            hold_chord(app)
            if rounds % 6 == 2:
                release_chord(app)
                problem = open_and_close_settings(app)
                if problem:
                    problems += 1
                    print("settings dialog: " + problem, flush=True)
                hold_chord(app)
            elif rounds % 6 == 5:
                release_chord(app)
                hide_and_show(app)
                hold_chord(app)
            rounds += 1
        release_chord(app)
        _, latest, late, period = recorder._ask("timing")
        xruns = recorder.xruns - xruns_before
        recording = recorder.stop()

        js.check("the application kept running throughout", app.running(),
                 f"status {app.process.poll()}:\n{app.read_log()}")
        js.check("the settings dialog opened and closed every time", problems == 0, f"{problems} times not")
        blocks = recording.mean(axis=1)
        blocks = blocks[: len(blocks) // (js.RATE // 10) * (js.RATE // 10)].reshape(-1, js.RATE // 10)
        loud = numpy_rms(blocks) > 1e-3 if len(blocks) else js.numpy.zeros(0, dtype=bool)
        silences = "".join("#" if value else "." for value in loud).split("#")
        longest = max(len(silence) for silence in silences) / 10.0
        # The chord is let go while a knob, the dialog or the hidden window has the focus.
        js.check(f"it sounded through the {seconds} s, again after each of those",
                 len(loud) >= seconds * 9 and loud.mean() > 0.5 and longest <= 3.0,
                 f"{len(loud)} blocks of 100 ms, {loud.mean():.0%} of them sounding, the longest silence {longest} s")
        print(f"jack stress: {rounds} rounds in {time.monotonic() - started:.0f} s at {PERIOD}-frame periods: "
              f"{xruns} xruns counted by the server, {late} cycles in which the recorder began a period or "
              f"more late; the latest it began: {latest} us after the cycle's start, of a {period} us period",
              flush=True)
        status = app.quit()
        js.check("the application quits on SIGINT with status 0", status == 0, f"status {status}")
    finally:
        js.clean_up(app, recorder, server, work)


def numpy_rms(blocks):
    return js.numpy.sqrt((blocks**2).mean(axis=1))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--on-display":
        on_display(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        print(f"jack stress: {len(js.failures)} failed")
        sys.exit(1 if js.failures else 0)

    seconds = sys.argv[3] if len(sys.argv) > 3 else "60"
    js.run_on_display(__file__, [os.path.realpath(path) for path in sys.argv[1:3]] + [seconds])

if __name__ == "__main__":
    main()
