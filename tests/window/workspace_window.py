#!/usr/bin/env python3
"""The image workspace in the real window under Xvfb:
1. the display filter as WebKitGTK paints it equals the pixel path within one level, for
   every case the Chromium check uses (one screenshot of all the bands);
2. the training step: a 16-bit TIFF imported through GTK's own file dialog (a real click
   on the drop zone, the path typed into the dialog), a box drawn on it with real pointer
   events and labelled by typing, a PNG dropped from another program on the image list;
   project.json holds both pictures and the mark where the pointer drew it.
Leaves screenshots when VIRETA_WINDOW_SHOTS names a folder.

    workspace_window.py <vireta> <vireta_xwin> <vireta_drag_source>
"""

import base64
import json
import os
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import winkit  # noqa: E402
from winkit import Image, numpy  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing"))
import synthetic_cells  # noqa: E402

BAND_W, BAND_H = 256, 24
MARKER = (18, 240, 165)
TIFF_W, TIFF_H = 640, 480
CELLS = [(160, 120, 40), (420, 150, 50), (300, 330, 45)]


def page_script(name, **values):
    with open(os.path.join(HERE, "page_kit.js"), encoding="utf-8") as f:
        kit = f.read()
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        body = f.read()
    for key, value in values.items():
        body = body.replace("__%s__" % key, str(value))
    return kit + body


def display_filter(session, exe):
    app = winkit.App(session, exe, page_script("display_probe.js"), name="display")
    app.wait_line("^probes ready$")
    x, y = app.origin()

    def painted():
        shot = session.screenshot()
        marker = shot[y + BAND_H // 2, x + BAND_W + BAND_H // 2]
        return [shot] if tuple(int(v) for v in marker) == MARKER else None

    screen = winkit.until(painted, "the bands on the screen")[0]
    session.keep_shot("display-window.png")
    bands = [line.split(" ") for line in app.lines() if line.startswith("expected ")]
    session.check("the page painted all 9 bands (got %d)" % len(bands), len(bands) == 9)
    for _, i, data in bands:
        i = int(i)
        expected = numpy.frombuffer(base64.b64decode(data), numpy.uint8).reshape(BAND_H, BAND_W, 4)[:, :, :3]
        painted = screen[y + i * BAND_H:y + (i + 1) * BAND_H, x:x + BAND_W]
        diff = numpy.abs(painted.astype(int) - expected.astype(int))
        where = numpy.unravel_index(diff.argmax(), diff.shape)
        session.check("band %d: painted like the pixel path (largest difference %d at y %d, x %d, channel %d)"
                      % (i, diff.max(), *where), diff.max() <= 1)
    app.end()


def write_pictures(folder):
    ys, xs = numpy.mgrid[0:TIFF_H, 0:TIFF_W]
    inside = numpy.zeros((TIFF_H, TIFF_W), bool)
    for cx, cy, r in CELLS:
        inside |= (xs - cx) ** 2 + (ys - cy) ** 2 <= r * r
    # Values far above 8 bits, so only a stretch makes them visible.
    values = numpy.where(inside, 40000 + (xs * 7 + ys * 3) % 900, 1200 + (xs * 13 + ys * 5) % 300)
    tiff = os.path.join(folder, "celulas 16 bit.tif")
    Image.fromarray(values.astype(numpy.uint16)).save(tiff)
    pixels, _ = synthetic_cells.picture(12, width=800, height=600, seed=7)
    png = os.path.join(folder, "campo ñ 2.png")
    Image.fromarray(pixels).save(png)
    return tiff, png


def drag_file(session, drag_source, path, app, target):
    """Drags the file (or list of files) from a small GTK source window onto target (screen x, y), as from a file manager."""
    log = os.path.join(session.work, "drag.log")
    source = session.spawn([drag_source] + ([path] if isinstance(path, str) else list(path)), log=log)
    # Found by its title the window may not be mapped yet, and a press before it is lands nowhere.
    winkit.until(lambda: session.shown_window("^drag-source$"), "the drag source window shown")
    sid, sx, sy, sw, sh = winkit.until(lambda: session.find_window("drag-source"), "the drag source window")
    cx, cy = sx + sw // 2, sy + sh // 2

    def began():
        with open(log) as f:
            return "drag-begin" in f.read()

    # Press, then past the drag threshold a step at a time; a press the source never saw
    # is let go and made again, until the budget is spent.
    end = time.monotonic() + winkit.WAIT_S
    while not began():
        if time.monotonic() > end:
            raise winkit.Failed("the drag never began")
        session.x("mousemove", cx, cy, "mousedown", 1)
        for step in range(1, 11):
            session.x("mousemove", cx + step * 10, cy + step * 10)
            try:
                winkit.until(began, "drag-begin", seconds=1)
                break
            except winkit.Failed:
                pass
        else:
            session.x("mouseup", 1)
    # Over the target until the page sees the drag.
    wiggle = 0
    end = time.monotonic() + winkit.WAIT_S
    while "drag over" not in app.lines():
        if time.monotonic() > end:
            raise winkit.Failed("the page never saw the drag")
        wiggle += 1
        session.x("mousemove", target[0] + wiggle % 2 * 6, target[1] + wiggle % 2 * 6)
        try:
            winkit.until(lambda: "drag over" in app.lines(), "drag over", seconds=1)
        except winkit.Failed:
            pass
    session.x("mousemove", *target)
    early = [line for line in app.lines() if line.startswith("dropped ")]
    session.x("mouseup", 1)
    return source, early


def type_into_field(session, app, window, text):
    """Types text into the page's focused field until the page says the field holds it: on a
    loaded machine keys can reach the window before its focus does, so a field that holds
    something else is selected whole and typed again. Each try waits a few seconds for the
    page's word; only the whole budget spent fails."""
    want = "field " + json.dumps(text)

    def holds():
        said = [line for line in app.lines() if line.startswith("field ")]
        return said and said[-1] == want

    end = time.monotonic() + winkit.WAIT_S
    first = True
    while time.monotonic() < end:
        session.x("windowfocus", "--sync", window)
        if not first:
            session.x("key", "ctrl+a")
        first = False
        session.x("type", "--delay", 10, text)
        try:
            return winkit.until(holds, "the field holding " + text, seconds=5)
        except winkit.Failed:
            pass
    raise winkit.Failed("the field never held " + text)


def training(session, exe, drag_source):
    folder = os.path.join(session.work, "fotos")
    os.makedirs(folder)
    tiff, png = write_pictures(folder)
    cx, cy, r = CELLS[0]
    app = winkit.App(session, exe, page_script("training_probe.js", CELL_X=cx, CELL_Y=cy), name="training")
    main = app.window[0]
    app.click("zone")
    winkit.choose_in_dialog(session, "Agregar imágenes", tiff)

    nw, nh, cell, ground = map(int, app.wait_line(r"^picture (\d+) (\d+) levels (\d+) (\d+)$").groups())
    session.check("the canvas shows the TIFF at its size (%dx%d)" % (nw, nh), (nw, nh) == (TIFF_W, TIFF_H))
    session.check("the 16-bit TIFF is shown stretched (cell %d, ground %d)" % (cell, ground), cell > 200 and ground < 60)
    px, py, pw, ph = app.place("picture")

    def screen(fx, fy):
        return int(round(px + fx / TIFF_W * pw)), int(round(py + fy / TIFF_H * ph))

    reach = r * 1.15
    (ax, ay), (bx, by) = screen(cx - reach, cy - reach), screen(cx + reach, cy + reach)
    session.x("mousemove", ax, ay, "mousedown", 1)
    for k in range(1, 5):
        session.x("mousemove", ax + (bx - ax) * k // 4, ay + (by - ay) * k // 4)
    session.x("mouseup", 1)
    app.wait_line("^popover$")
    type_into_field(session, app, main, "Viva")
    session.x("key", "Return")
    app.wait_line("^marked$")
    drawn = {"x": (ax - px) / pw, "y": (ay - py) / ph, "w": (bx - ax) / pw, "h": (by - ay) / ph}

    lx, ly, lw, lh = app.place("list")
    target = (int(lx + lw / 2), int(ly + lh / 2))
    ox, oy = app.origin()
    source, early = drag_file(session, drag_source, png, app, target)
    session.check("a drag passing over the window drops nothing (%s)" % early, not early)
    dropped = json.loads(app.wait_line(r"^dropped (.*)$").group(1))
    session.check("the drop reaches the page with its path and where it landed (%s)" % dropped,
                  dropped == {"paths": [png], "x": target[0] - ox, "y": target[1] - oy})
    saved = json.loads(app.wait_line(r"^saved (.*)$").group(1))
    source.kill()
    source.wait()
    session.keep_shot("training-window.png")

    with open(os.path.join(saved["dir"], saved["id"], "project.json"), encoding="utf-8") as f:
        record = json.load(f)
    images = [(i["name"], i["format"], i["bitDepth"], i["width"], i["height"]) for i in record["trainingImages"]]
    session.check("project.json holds the TIFF from the dialog and the dropped PNG (%s)" % images, images == [
        ("celulas 16 bit.tif", "tif", 16, TIFF_W, TIFF_H), ("campo ñ 2.png", "png", 8, 800, 600)])
    labels = {l["id"]: l["name"] for l in record["labels"]}
    marks = record["trainingImages"][0]["marks"]
    session.check("one rectangle labelled Viva (%s)" % [(m["shape"], labels.get(m["labelId"])) for m in marks],
                  [(m["shape"], labels.get(m["labelId"])) for m in marks] == [("rect", "Viva")])
    # One screen pixel of the picture as shown, in fractions: the pointer's rounding.
    tolerance = 1.5 / min(pw, ph)
    off = max(abs(marks[0][k] - drawn[k]) for k in "xywh") if marks else 1
    session.check("the stored box is where the pointer drew it (off by %.4f, allowed %.4f)" % (off, tolerance),
                  off < tolerance)
    app.end()


def main():
    exe, xwin, drag_source = sys.argv[1:4]
    with winkit.Session(xwin) as session:
        for name, part in (("display", lambda: display_filter(session, exe)),
                           ("training", lambda: training(session, exe, drag_source))):
            try:
                part()
            except winkit.Failed as err:
                session.keep_shot("failed-%s.png" % name)
                session.check(str(err), False)
        return session.summary()


if __name__ == "__main__":
    sys.exit(main())
