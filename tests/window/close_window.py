#!/usr/bin/env python3
"""The window closed within a second of an edit of a large record.

1. The edit's write held in the page for good, as a save that outlasts the close's limit:
   the close waits for the page's copy of the changes, and the next start has the edit on
   disk or offers it, once. The record (about 30 MB) is far over what local storage holds,
   so the copy must go to the browser's database.
2. On a loaded machine (stress-ng on the test's own cores, from the test's own session): a
   record large enough that the page's main thread stays busy past the 8 s watchdog, the
   window closed 0.2 s and 1.0 s after the edit. The close waits while the page works and
   says so in the window ("Guardando los cambios antes de cerrar…"); after the process ends
   the edit is on disk or kept, and the next start has it. A machine fast enough that the
   record never kept the page that busy has its main thread kept busy past the watchdog by
   the probe itself right after the edit, so the close under a busy page is always tried.

    close_window.py <vireta> <vireta_xwin>
"""

import json
import os
import shutil
import signal
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import winkit  # noqa: E402
from workspace_window import page_script  # noqa: E402

EDIT = b"Editado al cerrar"
WAITS_TEXT = "Guardando los cambios antes de cerrar…"
# The watchdog a busy page outlasted before the close waited on it.
OLD_WATCHDOG_MS = 8000
# The size of the record and the load can be raised to repeat an outside check by hand.
RECORD_MB = int(os.environ.get("VIRETA_CLOSE_RECORD_MB", "48"))
# How long the probe keeps the page's main thread busy after the edit, when asked to.
SPIN_MS = OLD_WATCHDOG_MS + 4000
# About 30 MB of project.json: 20 pictures of 4200 detections.
IMAGES, DETECTIONS = 20, 4200


def holds(path, text):
    """Whether the file holds text, read a block at a time."""
    tail = b""
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 24)
            if not block:
                return False
            if text in tail + block:
                return True
            tail = block[-len(text):]


def run(session, exe, xwin):
    app = winkit.App(session, exe, page_script("close_probe.js", PHASE="make", IMAGES=IMAGES, DETECTIONS=DETECTIONS, ID="", HOLD=1, SPIN_MS=0),
                     name="close")
    made = json.loads(app.wait_line(r"^made (.*)$").group(1))
    record = os.path.join(made["dir"], made["id"], "project.json")
    size = os.path.getsize(record)
    app.wait_line(r"^edited$")
    winkit.subprocess.run([xwin, "close", str(app.window[0])], env=session.env, check=False)
    try:
        code = app.process.wait(timeout=winkit.WAIT_S)
    except winkit.subprocess.TimeoutExpired:
        code = None
    session.check("a record of %d MB, saved in %d ms" % (size >> 20, made["saveMs"]), size > 20 << 20)
    session.check("the window closed with 0 when the page said so (code %s)" % code,
                  code == 0 and "no respondió al pedido de cierre" not in winkit.tail(app.log, 200))
    on_disk = holds(record, EDIT)
    print("# after the close the edit is %s" % ("on disk" if on_disk else "not on disk"), flush=True)
    app.end()

    again = winkit.App(session, exe, page_script("close_probe.js", PHASE="check", IMAGES=0, DETECTIONS=0, ID=made["id"], HOLD=0, SPIN_MS=0),
                       name="close")
    opened = json.loads(again.wait_line(r"^opened (.*)$").group(1))
    session.check("the next start has the edit (%s)" % opened, opened["name"] == EDIT.decode())
    session.check("offered %d times: %s" % (opened["offers"], "on disk already" if on_disk else "kept by the close"),
                  opened["offers"] == (0 if on_disk else 1))
    session.check("and it is on disk", holds(record, EDIT))
    again.end()


def grow(record, megabytes):
    """Rewrites project.json with its one picture repeated (fresh ids) until it is that large,
    printed as the app prints it: members one a line, updatedAt last."""
    with open(record, encoding="utf-8") as f:
        data = json.load(f)
    analysis = data["analyses"][0]
    picture = analysis["images"][0]
    one = len(json.dumps(picture, ensure_ascii=False).encode())
    pictures = []
    for i in range(max(1, (megabytes << 20) // one)):
        copy = dict(picture, id="img_%016x" % (i + 1), name="muestra %d.tif" % i)
        copy["detections"] = [dict(d, id="d_%016x" % (i * 10 ** 6 + j)) for j, d in enumerate(picture["detections"])]
        pictures.append(copy)
    analysis["images"] = pictures
    data["name"] = "Registro grande"  # an earlier round's edit undone, so this round's shows
    members = ["  %s: %s" % (json.dumps(k), json.dumps(v, ensure_ascii=False, separators=(",", ":")))
               for k, v in data.items()]
    with open(record, "w", encoding="utf-8") as f:
        f.write("{\n" + ",\n".join(members) + "\n}")
    return os.path.getsize(record)


class Load:
    """stress-ng on this process's cores, started from its session (a hog in a session of its
    own gets one share of the machine beside the job); ended by its id."""

    def __enter__(self):
        hogs = os.environ.get("VIRETA_CLOSE_LOAD_CPUS") or str(2 * len(os.sched_getaffinity(0)))
        self.process = winkit.subprocess.Popen(["stress-ng", "--cpu", hogs, "--timeout", "1800s", "--quiet"])
        return self

    def __exit__(self, *exc):
        self.process.send_signal(signal.SIGINT)
        try:
            self.process.wait(timeout=winkit.WAIT_S)
        except winkit.subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False


def close_after(session, exe, xwin, made, record, after_s, spin_ms=0):
    """Opens the large record, edits it, closes the window after_s after the edit, and
    answers how long the page kept the close without an answer (ms)."""
    app = winkit.App(session, exe, page_script("close_probe.js", PHASE="edit", IMAGES=0, DETECTIONS=0, ID=made["id"], HOLD=0,
                                               SPIN_MS=spin_ms),
                     name="close")
    app.wait_line(r"^edited$")
    time.sleep(after_s)  # the user's own pace: part of the sequence, not a wait for something
    winkit.subprocess.run([xwin, "close", str(app.window[0])], env=session.env, check=False)
    titles = set()
    end = time.monotonic() + winkit.WAIT_S
    while app.process.poll() is None and time.monotonic() < end:
        # The title bar, as the user reads it while the close waits.
        got = winkit.subprocess.run(["xdotool", "getwindowname", str(app.window[0])], env=session.env,
                                    stdout=winkit.subprocess.PIPE, stderr=winkit.subprocess.DEVNULL, text=True)
        if got.returncode == 0:
            titles.add(got.stdout.strip())
            if WAITS_TEXT in got.stdout and len(titles) == 2:
                session.keep_shot("close-waits-%.1f.png" % after_s)
        time.sleep(0.05)
    try:
        code = app.process.wait(timeout=1)
    except winkit.subprocess.TimeoutExpired:
        code = None
    log = winkit.tail(app.log, 400)
    shown = [line for line in app.lines() if line.startswith("close waits shown: ")]
    longest = [int(line.split()[-2]) for line in app.lines() if line.startswith("close page longest unanswered ")]
    busy_ms = longest[-1] if longest else 0
    session.check("closed %.1f s after the edit: the process ended with 0 (code %s), not cut by the watchdog"
                  % (after_s, code), code == 0 and "se cierra sin esperarla" not in log)
    session.check("the window said %r (%s; titles %s)" % (WAITS_TEXT, shown, sorted(titles)),
                  shown == ["close waits shown: " + WAITS_TEXT] and any(WAITS_TEXT in t for t in titles))
    on_disk = holds(record, EDIT)
    print("# the page kept the close %d ms without an answer; the edit is %s" % (busy_ms, "on disk" if on_disk else "not on disk"),
          flush=True)
    app.end()

    again = winkit.App(session, exe, page_script("close_probe.js", PHASE="check", IMAGES=0, DETECTIONS=0, ID=made["id"], HOLD=0, SPIN_MS=0),
                       name="close")
    opened = json.loads(again.wait_line(r"^opened (.*)$").group(1))
    session.check("the next start has the edit (%s offer(s), %s)" % (opened["offers"], "on disk already" if on_disk else "kept by the close"),
                  opened["name"] == EDIT.decode() and opened["offers"] == (0 if on_disk else 1) and holds(record, EDIT))
    again.end()
    return busy_ms


def under_load(session, exe, xwin):
    if not session.check("stress-ng is there to load the machine (scripts/setup installs it)", shutil.which("stress-ng")):
        return
    made_by = winkit.App(session, exe, page_script("close_probe.js", PHASE="make", IMAGES=1, DETECTIONS=4200, ID="", HOLD=0, SPIN_MS=0),
                         name="close")
    made = json.loads(made_by.wait_line(r"^made (.*)$").group(1))
    made_by.end()
    record = os.path.join(made["dir"], made["id"], "project.json")
    busiest = 0
    with Load():
        for after_s, spin_ms in ((0.2, 0), (1.0, 0), (0.2, SPIN_MS)):
            if spin_ms and busiest > OLD_WATCHDOG_MS:
                break
            if spin_ms:
                print("# the record never kept the page busy past %d ms: the probe keeps it busy %d ms after the edit"
                      % (OLD_WATCHDOG_MS, spin_ms), flush=True)
            size = grow(record, RECORD_MB)
            print("# a record of %d MB, the window closed %.1f s after the edit" % (size >> 20, after_s), flush=True)
            busiest = max(busiest, close_after(session, exe, xwin, made, record, after_s, spin_ms))
    session.check("the page kept a close busy past the old %d ms watchdog (%d ms)" % (OLD_WATCHDOG_MS, busiest),
                  busiest > OLD_WATCHDOG_MS)


def main():
    exe, xwin = sys.argv[1:3]
    with winkit.Session(xwin) as session:
        for name, part in (("close", lambda: run(session, exe, xwin)),
                           ("close-under-load", lambda: under_load(session, exe, xwin))):
            try:
                part()
            except winkit.Failed as err:
                session.keep_shot("failed-%s.png" % name)
                session.check(str(err), False)
        return session.summary()


if __name__ == "__main__":
    sys.exit(main())
