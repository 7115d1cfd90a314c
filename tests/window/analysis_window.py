#!/usr/bin/env python3
"""One analysis run in the real window under Xvfb, against the model stand-in that looks
at the pictures: a synthetic picture large enough to go as four tiles (prepared by the
page's picture worker) is added through GTK's file dialog and run with real clicks; the
thumbnail and project.json must hold exactly the picture's cells, after four requests.
The key goes through the credential store: without a session bus the check runs itself
inside testing/with-keyring. Leaves a screenshot when VIRETA_WINDOW_SHOTS names a folder.

    analysis_window.py <vireta> <vireta_xwin>
"""

import json
import os
import subprocess
import sys
import urllib.request

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TESTING = os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing")
if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    os.execv(os.path.join(TESTING, "with-keyring"), [os.path.join(TESTING, "with-keyring"), sys.executable] + sys.argv)

sys.path.insert(0, HERE)
sys.path.insert(0, TESTING)
import winkit  # noqa: E402
import synthetic_cells  # noqa: E402
from winkit import Image  # noqa: E402
from workspace_window import page_script  # noqa: E402

COUNT = 45


def standin(session):
    """The provider stand-in and its provider addresses."""
    child = subprocess.Popen([sys.executable, os.path.join(TESTING, "providers", "provider_standin.py"), "--port", "0"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    session.children.append(child)
    control = "http://127.0.0.1:%d/__standin/" % int(child.stdout.readline())
    with urllib.request.urlopen(control + "addresses") as answer:
        return control, json.load(answer)


def run(session, exe):
    control, addresses = standin(session)
    folder = os.path.join(session.work, "fotos")
    os.makedirs(folder)
    picture = os.path.join(folder, "mosaico.png")
    pixels, truth = synthetic_cells.picture(COUNT, width=2600, height=2000, seed=5)
    Image.fromarray(pixels).save(picture)
    session.check("the picture holds %d cells" % COUNT, truth["count"] == COUNT == len(truth["cells"]))

    app = winkit.App(session, exe, page_script("analysis_probe.js"), name="analysis",
                     VIRETA_TEST_GEMINI_BASE=addresses["gemini"], VIRETA_TEST_OPENAI_BASE=addresses["openai"],
                     VIRETA_TEST_ANTHROPIC_BASE=addresses["anthropic"],
                     VIRETA_TEST_RETRY_UNIT_MS="10")
    app.click("new")
    app.click("add")
    winkit.choose_in_dialog(session, "Agregar imágenes", picture)
    app.click("analyze")
    app.click("run")
    shown = json.loads(app.wait_line(r"^shown (.*)$").group(1))
    session.keep_shot("analysis-window.png")
    session.check("the thumbnail shows %d cells (%s)" % (COUNT, shown), shown == [["mosaico.png", COUNT]])
    saved = json.loads(app.wait_line(r"^saved (.*)$").group(1))
    with open(os.path.join(saved["dir"], saved["id"], "project.json"), encoding="utf-8") as f:
        analyses = json.load(f)["analyses"]
    stored = [(a["status"], [(i["name"], sum(1 for d in i["detections"] if not d.get("deleted"))) for i in a["images"]])
              for a in analyses]
    session.check("project.json: one analysis done with %d cells (%s)" % (COUNT, stored),
                  stored == [("done", [("mosaico.png", COUNT)])])
    with urllib.request.urlopen(control + "log") as answer:
        posts = [r for r in json.load(answer) if r["method"] == "POST"]
    session.check("the picture went as four tiles (%d requests)" % len(posts),
                  len(posts) == 4 and all(r["provider"] == "gemini" for r in posts))
    app.end()


def main():
    exe, xwin = sys.argv[1:3]
    with winkit.Session(xwin) as session:
        try:
            run(session, exe)
        except winkit.Failed as err:
            session.keep_shot("failed-analysis.png")
            session.check(str(err), False)
        return session.summary()


if __name__ == "__main__":
    sys.exit(main())
