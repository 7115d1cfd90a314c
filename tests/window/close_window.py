#!/usr/bin/env python3
"""The window closed within a second of an edit, while the save of a large record is still
running (its write held in the page for good, as a save of 300 MB outlasts the close's
limit): the close waits for the page's copy of the changes, and the next start has the
edit on disk or offers it, once. The record (about 30 MB) is far over what local storage
holds, so the copy must go to the browser's database.

    close_window.py <vireta> <vireta_xwin>
"""

import json
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import winkit  # noqa: E402
from workspace_window import page_script  # noqa: E402

EDIT = b"Editado al cerrar"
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
    app = winkit.App(session, exe, page_script("close_probe.js", PHASE="make", IMAGES=IMAGES, DETECTIONS=DETECTIONS, ID=""),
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

    again = winkit.App(session, exe, page_script("close_probe.js", PHASE="check", IMAGES=0, DETECTIONS=0, ID=made["id"]),
                       name="close")
    opened = json.loads(again.wait_line(r"^opened (.*)$").group(1))
    session.check("the next start has the edit (%s)" % opened, opened["name"] == EDIT.decode())
    session.check("offered %d times: %s" % (opened["offers"], "on disk already" if on_disk else "kept by the close"),
                  opened["offers"] == (0 if on_disk else 1))
    session.check("and it is on disk", holds(record, EDIT))
    again.end()


def main():
    exe, xwin = sys.argv[1:3]
    with winkit.Session(xwin) as session:
        try:
            run(session, exe, xwin)
        except winkit.Failed as err:
            session.keep_shot("failed-close.png")
            session.check(str(err), False)
        return session.summary()


if __name__ == "__main__":
    sys.exit(main())
