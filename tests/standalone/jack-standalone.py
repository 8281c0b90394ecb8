#!/usr/bin/python3
"""The Linux standalone application on a real JACK server (jackd's dummy back end, 48 kHz), under a
virtual display, started with JACK chosen through its settings file as a user's saved choice is:

  - where libjack.so.0 cannot be loaded, it starts all the same (JUCE loads the library when it
    looks for JACK's devices) and quits cleanly;
  - at 256-frame periods: it joins the server as the client "Tromvale" with the output ports
    out_left and out_right; a recorder of the test's own, connected to them, hears silence before
    the computer's key A is held on the on-screen keyboard, reached with Tab alone, and then the
    note that the keyboard maps to it; then silence before a key of the on-screen keyboard is
    clicked and the note at that key's pitch; on SIGINT
    the application quits with status 0 and leaves the server cleanly (its ports are gone, the
    server runs on and reports no xrun);
  - at 64-frame periods: a note held for 10 s gives no xrun; then the server is stopped while the
    application is connected: the application neither crashes nor hangs, and says so on stderr
    and in its window (notices.py), where the notice goes when it is dismissed;
    a new server is started, JACK and its output are chosen again in the audio settings dialog,
    and the application joins the new server and plays there.

The server has a name of its own (JACK_DEFAULT_SERVER), so that two runs on one machine never
meet. It runs on Debian's Python, whose modules python3-jack-client and python3-numpy are.
Usage: jack-standalone.py PATH/TO/Tromvale PATH/TO/tromvale_jack_recorder   (exit 77: skipped, a tool is
missing)
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# TROMVALE_JACK_TIMING=0 (the RealtimeSanitizer build, whose timing is not the one users get) plays
# the same and leaves out the checks that need the audio thread on time: the xruns, and the
# silence before a click, which a late cycle moves in the recording.
TIMING = os.environ.get("TROMVALE_JACK_TIMING", "1") != "0"
SUPPORT = os.path.join(HERE, "..", "support")
sys.path.insert(0, SUPPORT)

import notices  # noqa: E402  (beside this file)
from checks import check, failures, require_tools, wait_until  # noqa: E402  (tests/support)
RATE = 48000

# The standalone window: the editor (620 x 370) in JUCE's frame, a 1-pixel border and a 26-pixel
# title bar (no window manager runs under Xvfb). Window coordinates of what the test clicks:
WINDOW_SIZE = (622, 398)
EDITOR = (1, 27)
KEYBOARD = (26, 275)  # in the editor: 74 pixels high, white keys 21 pixels wide from MIDI note 48
OPTIONS_BUTTON = (38, 15)
# The settings dialog: the rows of the device type and of the output, at the middle of their
# drop-down lists.
TYPE_LIST = (298, 28)
OUTPUT_LIST = (280, 68)

WHITE_STEPS = [0, 2, 4, 5, 7, 9, 11]


def key_position(note):
    """Window coordinates on the lower, white part of the key of a natural note."""
    octave, step = divmod(note - 48, 12)
    white = octave * 7 + WHITE_STEPS.index(step)
    return (EDITOR[0] + KEYBOARD[0] + 21 * white + 10, EDITOR[1] + KEYBOARD[1] + 62)


def note_frequency(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


class Server:
    """jackd with its dummy back end, under the test's own server name."""

    def __init__(self, name, work):
        self.name, self.work, self.process, self.runs = name, work, None, 0

    def start(self, period):
        self.runs += 1
        self.log = os.path.join(self.work, f"jackd-{self.runs}.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                ["jackd", "--name", self.name, "-d", "dummy", "-r", str(RATE), "-p", str(period)],
                stdout=log, stderr=subprocess.STDOUT)
        up = wait_until(10, lambda: self.process.poll() is not None or self._answers())
        if not up or self.process.poll() is not None:
            raise RuntimeError(f"jackd did not start:\n{self.read_log()}")

    def _answers(self):
        jack.set_error_function(lambda message: None)  # "cannot connect" while the server starts
        try:
            jack.Client("tromvale-probe", no_start_server=True, servername=self.name).close()
            return True
        except jack.JackOpenError:
            return False
        finally:
            jack.set_error_function()

    def read_log(self):
        with open(self.log) as log:
            return log.read()

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None


class Recorder:
    """The test's recorder (jack-recorder.c), a JACK client with the input ports in_left and
    in_right, which counts the xruns that the server reports; and a client of this script's, never
    activated, through which it looks at the server's ports and connects them."""

    NAME = "tromvale-recorder"

    def __init__(self, program, server, work, seconds=14):
        self.work = work
        self.process = subprocess.Popen([program, self.NAME, str(seconds)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True, env=dict(os.environ, JACK_DEFAULT_SERVER=server.name))
        ready = self.process.stdout.readline().strip()
        if ready != "ready":
            raise RuntimeError(f"the recorder did not start ({ready!r})")
        self.client = jack.Client("tromvale-test", no_start_server=True, servername=server.name)

    def _ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    @property
    def xruns(self):
        return int(self._ask("xruns")[1])

    def connect_from(self, ports):
        """The first two of the output ports to in_left and in_right."""
        for port, side in zip(ports, ("left", "right")):
            self.client.connect(port, f"{self.NAME}:in_{side}")

    def start(self):
        self._ask("start")

    def stop(self):
        path = os.path.join(self.work, "recording.raw")
        answer = self._ask(f"stop {path}")
        if answer[0] != "frames":
            raise RuntimeError(" ".join(answer))
        return numpy.fromfile(path, dtype=numpy.float32).reshape(-1, 2)

    def output_ports(self, client_name):
        return sorted(p.name for p in self.client.get_ports(f"^{client_name}:", is_audio=True, is_output=True))

    def close(self):
        self.client.close()
        self.process.stdin.close()
        self.process.wait(10)


class App:
    """The standalone application, its output in a log file."""

    def __init__(self, path, env, work):
        self.log = os.path.join(work, "app.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen([path], env=env, stdout=log, stderr=subprocess.STDOUT)
        self.window = x11_wait(30, self.process.pid, "Tromvale", WINDOW_SIZE, WINDOW_SIZE)

    def read_log(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def running(self):
        return self.process.poll() is None

    def quit(self):
        """SIGINT (JUCE's Linux message loop makes it quit()); the exit status, or None if the
        application is still running after 20 s (it is then killed)."""
        self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.kill()
            return None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()


def x11_wait(seconds, pid, title, smallest, largest):
    """The id of the viewable window titled exactly title within those sizes (tests/support's
    x11_wait_for_window), or None."""
    result = subprocess.run(
        ["bash", "-c", 'source "$0"; x11_wait_for_window "$@"', os.path.join(SUPPORT, "x11-window.sh"),
         str(seconds), str(pid), title, *map(str, smallest), *map(str, largest)],
        capture_output=True, text=True)
    if result.returncode != 0:
        print(result.stderr, end="")
        return None
    return result.stdout.split()[0]


def top_level_windows():
    listing = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    windows = {}
    for line in listing.splitlines():
        fields = line.split()
        if fields and fields[0].startswith("0x") and "x" in fields[-2]:
            size, _, _ = fields[-2].partition("+")
            width, height = size.split("x")
            windows[fields[0]] = (int(width), int(height))
    return windows


def xdotool(*arguments):
    subprocess.run(["xdotool", *map(str, arguments)], check=True)


def click(window, position, hold=0.0):
    xdotool("mousemove", "--window", window, *position, "mousedown", "1")
    time.sleep(hold or 0.05)
    xdotool("mouseup", "1")


def click_new_window(window, position, row):
    """Clicks at position in window, and then on the given row of the pop-up menu that opens
    (its rows are 22 pixels high, below a 2-pixel border)."""
    before = set(top_level_windows())
    click(window, position)
    menus = wait_until(5, lambda: [w for w in top_level_windows() if w not in before])
    if not menus:
        return False
    time.sleep(0.3)  # the menu is shown and placed a moment after its window is made
    width, _ = top_level_windows().get(menus[0], (0, 0))
    click(menus[0], (width // 2, 13 + 22 * row))
    return True


def pitch(samples, rate):
    """The fundamental frequency of a steady, harmonic signal, by the normalised difference
    function (the first dip of the cumulative-mean-normalised difference below 0.1)."""
    x = samples - samples.mean()
    longest = rate // 60
    size = len(x) - longest
    energy = numpy.concatenate(([0.0], numpy.cumsum(x * x)))
    windowed = energy[size]
    difference = numpy.empty(longest)
    for lag in range(longest):
        shifted = energy[lag + size] - energy[lag]
        difference[lag] = windowed + shifted - 2.0 * numpy.dot(x[:size], x[lag:lag + size])
    difference[0] = 1.0
    normalised = difference[1:] * numpy.arange(1, longest) / numpy.maximum(numpy.cumsum(difference[1:]), 1e-12)
    below = numpy.nonzero(normalised < 0.1)[0]
    if len(below) == 0:
        return 0.0
    lag = below[0]
    while lag + 1 < len(normalised) and normalised[lag + 1] < normalised[lag]:
        lag += 1
    lag += 1  # normalised[i] is the lag i + 1
    # A parabola through the dip and its neighbours.
    a, b, c = difference[lag - 1], difference[lag], difference[lag + 1]
    offset = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    return rate / (lag + offset)


def check_note(name, recording, silent_until, note):
    """Silence in the recording up to silent_until seconds, then the note at its pitch (of a key
    clicked on the on-screen keyboard, or played from the computer's keyboard)."""
    mono = recording.mean(axis=1)
    quiet = int(silent_until * RATE)
    check(f"{name}: the recording holds what came before the key", len(mono) > quiet + RATE // 2,
          f"{len(mono)} frames recorded")
    if len(mono) <= quiet + RATE // 2:
        return
    loud = numpy.nonzero(numpy.abs(mono) > 1e-3)[0]
    if TIMING:
        before = float(numpy.abs(mono[:quiet]).max())
        check(f"{name}: silence before the key", before < 1e-4, f"peak {before:.6f}")
        check(f"{name}: the note sounds after the key", len(loud) > 0 and loud[0] >= quiet)
    else:
        check(f"{name}: the note sounds", len(loud) > 0)
    if len(loud) == 0:
        return
    onset = loud[0]
    steady = mono[onset + RATE // 10:onset + RATE // 10 + RATE // 4]
    heard = pitch(steady, RATE)
    expected = note_frequency(note)
    check(f"{name}: the note is at the key's pitch ({expected:.1f} Hz)",
          abs(heard / expected - 1.0) < 0.015, f"heard {heard:.1f} Hz")


def play(app, recorder, note, hold, lead=0.5, tail=0.3):
    """Records lead seconds, clicks the note's key for hold seconds, records tail seconds more;
    the recording, and the xruns that the server reported from the click to its release."""
    recorder.start()
    time.sleep(lead)
    xruns = recorder.xruns
    click(app.window, key_position(note), hold)
    xruns = recorder.xruns - xruns
    time.sleep(tail)
    return recorder.stop(), xruns


def play_from_keys(app, recorder, key, hold, lead=0.5, tail=0.3):
    """The window activated (its Options button takes the focus), Tab to the on-screen keyboard
    past the switch and the four knobs with their value boxes, and then, as play() records, the
    computer's key held for hold seconds."""
    xdotool("windowfocus", "--sync", app.window)
    time.sleep(0.3)
    for _ in range(10):
        xdotool("key", "Tab")
        time.sleep(0.1)
    recorder.start()
    time.sleep(lead)
    xdotool("keydown", key)
    time.sleep(hold)
    xdotool("keyup", key)
    time.sleep(tail)
    return recorder.stop()


def choose_jack_again(app):
    """Options > Audio/MIDI Settings..., JACK as the device type (the second, after ALSA) and its
    first output (the server's system client), then Escape, which closes the dialog; what went
    wrong, or ""."""
    if not click_new_window(app.window, OPTIONS_BUTTON, 0):
        return "the Options menu did not open"
    dialog = x11_wait(10, app.process.pid, "Audio/MIDI Settings", (100, 100), (2000, 2000))
    if dialog is None:
        return "the settings dialog did not open"
    if not click_new_window(dialog, TYPE_LIST, 1):
        return "the device type list did not open"
    time.sleep(0.3)
    if not click_new_window(dialog, OUTPUT_LIST, 0):
        return "the output list did not open"
    time.sleep(0.3)
    xdotool("key", "Escape")
    if not wait_until(5, lambda: dialog not in top_level_windows()):
        return "the settings dialog did not close on Escape"
    return ""


def quit_cleanly(name, app, server, recorder):
    xruns, log = recorder.xruns, server.read_log()
    status = app.quit()
    check(f"{name}: the application quits on SIGINT with status 0", status == 0, f"status {status}")
    check(f"{name}: its ports leave the server", wait_until(5, lambda: not recorder.output_ports("Tromvale")))
    check(f"{name}: the server runs on", server.process.poll() is None)
    since = server.read_log()[len(log):]
    if TIMING:
        check(f"{name}: the server reports no xrun as it leaves",
              recorder.xruns == xruns and "client = Tromvale" not in since, since)


def application_env(work, server):
    """The environment that runs the application on the server, with a fresh home folder in work
    whose settings file names JACK and its system output."""
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config"))
    # The audio set-up as the application saves it when JACK and its system output are chosen.
    with open(os.path.join(home, ".config", "Tromvale.settings"), "w") as settings:
        settings.write('<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="audioSetup">\n'
                       '    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>\n'
                       '  </VALUE>\n</PROPERTIES>\n')
    return dict(os.environ, HOME=home, JACK_DEFAULT_SERVER=server.name, JACK_NO_START_SERVER="1",
                JACK_NO_AUDIO_RESERVATION="1")


def on_display(app_path, recorder_program):
    work = tempfile.mkdtemp(prefix="tromvale-jack-")
    server = Server(f"tromvale-test-{os.getpid()}", work)
    env = application_env(work, server)
    app = recorder = None
    try:
        # Without JACK's library (an empty libjack.so.0 and libjack.so before the system's, which
        # cannot be loaded): the application starts all the same, joins no server and quits.
        server.start(256)
        recorder = Recorder(recorder_program, server, work)
        hidden = os.path.join(work, "no-libjack")
        os.makedirs(hidden)
        for name in ("libjack.so.0", "libjack.so"):
            open(os.path.join(hidden, name), "w").close()
        app = App(app_path, dict(env, LD_LIBRARY_PATH=hidden), work)
        check("without libjack: the application shows its window", app.window is not None, app.read_log())
        check("without libjack: it joins no JACK server", not wait_until(2, lambda: recorder.output_ports("Tromvale")))
        status = app.quit()
        check("without libjack: it quits on SIGINT with status 0", status == 0, f"status {status}")

        # 256-frame periods: the client, its ports, a note, and quitting.
        app = App(app_path, env, work)
        check("256 frames: the application shows its window", app.window is not None)
        ports = wait_until(15, lambda: recorder.output_ports("Tromvale"))
        check("256 frames: the application joins the server as Tromvale with out_left and out_right",
              ports == ["Tromvale:out_left", "Tromvale:out_right"], f"ports {ports}")
        if app.window is None or not ports:
            return
        recorder.connect_from(ports)
        # The computer keyboard's A is note 72 (the framework's mapping, from C4 as the keyboard
        # labels it).
        check_note("256 frames, the computer's key A", play_from_keys(app, recorder, "a", 0.8), 0.45, 72)
        check_note("256 frames", play(app, recorder, 69, 0.8)[0], 0.45, 69)
        quit_cleanly("256 frames", app, server, recorder)
        recorder.close()
        server.stop()

        # 64-frame periods: 10 s of playing without an xrun.
        server.start(64)
        recorder = Recorder(recorder_program, server, work)
        app = App(app_path, env, work)
        ports = wait_until(15, lambda: recorder.output_ports("Tromvale"))
        check("64 frames: the application joins the server with its two ports", len(ports) == 2, f"ports {ports}")
        if app.window is None or not ports:
            return
        recorder.connect_from(ports)
        recording, xruns = play(app, recorder, 72, 10.0, lead=0.2, tail=0.0)
        if TIMING and xruns:
            # The machine, not the application, can miss a cycle: a loaded 2-core machine stalls
            # the server's own clients too (this script's recorder among them). An application
            # that is late by itself is late again; one that was held up plays the next 10 s clean.
            print(f"64 frames: {xruns} xruns over the first 10 s; playing them again; the server's log:\n"
                  f"{server.read_log()}", flush=True)
            recording, xruns = play(app, recorder, 72, 10.0, lead=0.2, tail=0.0)
        if TIMING:
            check("64 frames: no xrun over 10 s of playing (once more after a stall)", xruns == 0,
                  f"{xruns} xruns; the server's log:\n{server.read_log()}")
        # Every 100 ms from the note's first half second to its release carries it.
        blocks = recording[RATE * 7 // 10:RATE * 10].mean(axis=1)
        blocks = blocks[: len(blocks) // (RATE // 10) * (RATE // 10)].reshape(-1, RATE // 10)
        quietest = float(numpy.sqrt((blocks ** 2).mean(axis=1)).min()) if len(blocks) else 0.0
        check("64 frames: the note sounds throughout the 10 s", len(blocks) >= 90 and quietest > 1e-3,
              f"{len(blocks)} blocks of 100 ms, the quietest at RMS {quietest:.6f}")
        recorder.close()
        recorder = None

        # The server goes away while the application is connected.
        server.stop()
        said = wait_until(10, lambda: "JACK server has shut down" in app.read_log())
        check("server stopped: the application says so on stderr", said, app.read_log())
        shown = wait_until(5, lambda: notices.banner_height(app.window))
        check("server stopped: the notice shows in the window", shown >= 40, f"banner height {shown}")
        if shown:
            check("server stopped: dismissed, the notice goes", notices.dismiss_by_click(app.window))
        time.sleep(1.0)
        check("server stopped: the application is still running", app.running(),
              f"status {app.process.poll()}:\n{app.read_log()}")
        if not app.running():
            return

        # The server comes back: choosing JACK again in the settings opens a new client.
        server.start(64)
        recorder = Recorder(recorder_program, server, work)
        problem = choose_jack_again(app)
        check("server back: the audio settings dialog is answered (the application does not hang)",
              problem == "", problem)
        ports = wait_until(10, lambda: recorder.output_ports("Tromvale"))
        check("server back: choosing JACK again joins the new server", len(ports) == 2, f"ports {ports}")
        if ports:
            recorder.connect_from(ports)
            check_note("server back", play(app, recorder, 69, 0.8)[0], 0.45, 69)
        quit_cleanly("server back", app, server, recorder)
    finally:
        clean_up(app, recorder, server, work)


def clean_up(app, recorder, server, work):
    """Ends the application, the recorder and the server, shows the application's output where a
    check failed, and removes the test's folder."""
    if app is not None:
        app.kill()
    if recorder is not None and server.process is not None:
        recorder.close()
    server.stop()
    if failures:
        print("--- application output:\n" + (app.read_log() if app else ""))
    shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--on-display":
        on_display(sys.argv[2], sys.argv[3])
        print(f"jack standalone: {len(failures)} failed")
        sys.exit(1 if failures else 0)

    run_on_display(__file__, [os.path.realpath(path) for path in sys.argv[1:3]])


def run_on_display(script, arguments):
    """Runs the script again with --on-display and the arguments, under a virtual display, once the
    tools it needs are there (require_tools: skipped where one is missing, failed under CI)."""
    require_tools(("jackd", "xdotool", "xvfb-run", "xwininfo"),
                  ["python3-jack-client or python3-numpy"] if jack is None or numpy is None else [])
    os.execv(os.path.join(SUPPORT, "virtual-display.sh"),
             ["virtual-display.sh", sys.executable, os.path.abspath(script), "--on-display", *arguments])


try:
    import jack
    import numpy
except ImportError:
    jack = numpy = None

if __name__ == "__main__":
    main()
