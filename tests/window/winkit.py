"""What the window checks driven from Python share: a private Xvfb, the app started in it
with a private home and a page script, waits on what the page reports through test_log,
the window's place on the screen, real pointer and key events through xdotool, and
screenshots. Every process is ended by its own id on the way out."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing"))
import debian_python  # noqa: E402

debian_python.require_numpy_and_pil()
import numpy  # noqa: E402
from PIL import Image  # noqa: E402

# One budget for every condition: long enough for WebKit to start on a loaded machine.
WAIT_S = 300


class Failed(Exception):
    pass


def until(test, what, seconds=WAIT_S, step=0.05):
    """Polls until test() gives something true and answers it; Failed names what never came."""
    end = time.monotonic() + seconds
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed("never came: " + what)
        time.sleep(step)


def tail(path, lines=20):
    """The last lines of a file, for a failure's message."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return "".join(f.readlines()[-lines:]).strip()
    except OSError as err:
        return str(err)


def end_group(pgid):
    """Ends what is left of the process group pgid and waits until none of it runs."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pgid, sig)
        except ProcessLookupError:
            return
        end = time.monotonic() + 30
        while time.monotonic() < end:
            try:
                os.killpg(pgid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


class Session:
    """One Xvfb and the processes started in it; a context manager that ends them all."""

    def __init__(self, xwin):
        self.xwin = xwin
        self.work = tempfile.mkdtemp(prefix="vireta-window-")
        self.children = []
        self.passes = 0
        self.failures = 0
        read, write = os.pipe()
        self.xvfb_log = os.path.join(self.work, "xvfb.log")
        # Without -noreset the server resets when its last client leaves and drops a
        # client that connects meanwhile: an app started just after another had ended
        # could not open the display. Without -r a typed key whose release a loaded machine
        # delivers late repeats ("Vivaa").
        with open(self.xvfb_log, "wb") as log:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-noreset", "-r", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                pass_fds=(write,), stdout=log, stderr=subprocess.STDOUT)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            raise Failed("Xvfb did not start: " + tail(self.xvfb_log))
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for child in reversed(self.children):
            if child.poll() is None:
                child.kill()
            child.wait()
            end_group(child.pid)
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)
        return False

    def check(self, name, ok):
        print(("ok - " if ok else "not ok - ") + name, flush=True)
        if ok:
            self.passes += 1
        else:
            self.failures += 1
        return ok

    def summary(self):
        print("%d passed, %d failed" % (self.passes, self.failures), flush=True)
        return 0 if self.failures == 0 else 1

    def spawn(self, argv, log=None, **env):
        out = open(log, "wb") if log else subprocess.DEVNULL
        # A group of its own: WebKit's web and network processes outlive the app for a
        # moment and still write into its home, so the home is removed only after them.
        child = subprocess.Popen(argv, env=dict(self.env, **env), stdout=out, stderr=subprocess.STDOUT,
                                 start_new_session=True)
        self.children.append(child)
        return child

    def x(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def find_window(self, title):
        """(id, x, y, width, height) of a top-level window, or None."""
        found = subprocess.run([self.xwin, "find", title], env=self.env, stdout=subprocess.PIPE, text=True)
        if found.returncode != 0 or not found.stdout.strip():
            return None
        return tuple(int(v) for v in found.stdout.split())

    def shown_window(self, pattern):
        """The id of a mapped window whose title matches pattern (any characters, unlike find_window), or None."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], env=self.env,
                               stdout=subprocess.PIPE, text=True)
        ids = found.stdout.split()
        return ids[0] if found.returncode == 0 and ids else None

    def screenshot(self):
        """The whole screen as an RGB array."""
        path = os.path.join(self.work, "screen.png")
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True)
        with Image.open(path) as img:
            return numpy.asarray(img.convert("RGB"))

    def keep_shot(self, name):
        """Copies the screen into VIRETA_WINDOW_SHOTS, when that names a folder."""
        folder = os.environ.get("VIRETA_WINDOW_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(folder, name)], env=self.env, check=False)


def choose_in_dialog(session, title, path):
    """Types path into the location field of GTK's open dialog titled title and opens it.
    On a loaded machine the first keys can reach the dialog before its location field
    shows, so a path the dialog does not take is typed again over the whole field. Return
    first takes the field's completion, so it is pressed until the dialog closes. Each try
    waits a few seconds before the next; only the whole budget spent fails."""
    pattern = "^%s$" % title
    dialog = until(lambda: session.shown_window(pattern), "GTK's dialog " + title)
    end = time.monotonic() + WAIT_S
    while time.monotonic() < end:
        session.x("windowfocus", "--sync", dialog)
        session.x("key", "ctrl+l")
        session.x("key", "ctrl+a")
        # xdotool types characters outside the keyboard map unreliably: keep typed paths ASCII.
        session.x("type", "--delay", 10, path)
        for _ in range(3):
            session.x("key", "Return")
            try:
                return until(lambda: session.shown_window(pattern) is None, "the dialog closed", seconds=5)
            except Failed:
                pass
    raise Failed("the dialog %s stayed open" % title)


class App:
    """The vireta window with a private home, a page script and its output in a file; the
    network is a dead proxy except for the loopback, where stand-ins listen."""

    def __init__(self, session, exe, script, name="app", **env):
        self.session = session
        self.home = os.path.join(session.work, name)
        # The same name starts again on the home an earlier App left.
        os.makedirs(os.path.join(self.home, "Documents"), exist_ok=True)
        self.log = os.path.join(self.home, "out.log")
        extra = dict(HOME=self.home, XDG_DATA_HOME=self.home + "/data", XDG_CACHE_HOME=self.home + "/cache",
                     XDG_CONFIG_HOME=self.home + "/config", http_proxy="http://127.0.0.1:9",
                     https_proxy="http://127.0.0.1:9", no_proxy="127.0.0.1", VIRETA_TEST_PAGE_SCRIPT=script,
                     # No accessibility bus or dconf started on a test's session bus.
                     NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        extra.update(env)
        self.process = session.spawn([exe], log=self.log, **extra)

        def shown():
            if self.process.poll() is not None:
                raise Failed("the app ended with %s before its window showed (Xvfb %s); it said: %s; Xvfb said: %s"
                             % (self.process.returncode, "running" if session.xvfb.poll() is None else "gone",
                                tail(self.log), tail(session.xvfb_log)))
            return session.find_window("Vireta")

        self.window = until(shown, "the Vireta window")

    def lines(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line[len("vireta-test: "):].rstrip("\n") for line in f if line.startswith("vireta-test: ")]

    def wait_line(self, pattern, seconds=WAIT_S):
        """The first match of pattern among the page's reports; Failed if the page reports a failure first."""
        rx = re.compile(pattern)

        def seen():
            for line in self.lines():
                if line.startswith("failed "):
                    raise Failed("the page says: " + line[len("failed "):])
                m = rx.search(line)
                if m:
                    return m
            if self.process.poll() is not None:
                raise Failed("the app ended with %s before: %s" % (self.process.returncode, pattern))
            return None

        return until(seen, pattern, seconds)

    def place(self, name):
        """Where the page said name is: (x, y, width, height) on the screen."""
        x, y, w, h = map(float, self.wait_line(r"^place %s (\S+) (\S+) (\S+) (\S+)$" % re.escape(name)).groups())
        ox, oy = self.origin()
        return ox + x, oy + y, w, h

    def click(self, name):
        """A real click in the middle of what the page placed as name."""
        x, y, w, h = self.place(name)
        self.session.x("mousemove", int(x + w / 2), int(y + h / 2), "click", 1)

    def origin(self):
        """Where the page's (0, 0) is on the screen."""
        _, x, y, _, _ = self.session.find_window("Vireta")
        return x, y

    def end(self):
        """Ends the app and waits for its web processes too, so the next app starts alone."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=WAIT_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        end_group(self.process.pid)
