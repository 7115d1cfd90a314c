#!/usr/bin/env python3
"""Pictures whose decoding depends on bit depth, colour chunks, profiles, EXIF
orientation and non-finite float samples, dropped from another program on the training
screen of the real window under Xvfb: the native import reads each file by its dropped
path, and the stored picture and the thumbnail the list shows must have the window web
view's own size and orientation and, within one level, its pixels (for float TIFF, the
import's stretch between the finite samples' 0.1 % and 99.9 % values, worked out here). Where WebKitGTK leaves out colour management or a PNG's eXIf orientation,
which Chromium applies, the import follows Chromium, so that a file is stored alike in
both modes; the serve-mode table checks those rows against Chromium.
Leaves a screenshot when VIRETA_WINDOW_SHOTS names a folder.

    pixels_window.py <vireta> <vireta_xwin> <vireta_drag_source>
"""

import base64
import io
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TESTING = os.path.join(os.path.dirname(os.path.dirname(HERE)), "testing")
sys.path.insert(0, HERE)
import winkit  # noqa: E402
from winkit import Image, numpy  # noqa: E402
from workspace_window import drag_file, page_script  # noqa: E402

# WebKitGTK decodes these without the colour management Chromium applies: gAMA as a
# plain 2.2 curve on the 16-bit samples, cHRM, grey and CMYK profiles left out (8 to 76
# levels apart).
WEBKITGTK_UNMANAGED = {
    "JPEG, CMYK with a CMYK profile",
    "PNG 16-bit grey, gAMA 1.0",
    "PNG 16-bit RGB, gAMA 1.0",
    "PNG 16-bit grey, linear grey profile",
    "PNG 8-bit grey, gAMA 1.0",
    "PNG 8-bit RGB, gAMA 0.8",
    "PNG 8-bit RGB, gAMA and cHRM of Adobe RGB",
}
# WebKitGTK leaves a PNG's eXIf orientation out; Chromium, and so the import, turns the picture.
WEBKITGTK_UNTURNED = {"PNG 8-bit RGB, EXIF orientation 6"}


def float_tiffs(folder):
    """64x48 float32 TIFFs with non-finite samples, as (name, file)."""
    ys, xs = numpy.mgrid[0:48, 0:64]
    ramp = (xs * 3.5 + ys * 1.25).astype(numpy.float32)
    cases = []
    for name, where, value in (("float TIFF with +inf", (5, 7), numpy.inf), ("float TIFF with -inf", (30, 40), -numpy.inf),
                               ("float TIFF with NaN", (12, 3), numpy.nan), ("float TIFF with no finite sample", None, None)):
        data = ramp.copy()
        if where is None:
            data[:] = numpy.nan
            data[:, :20] = numpy.inf
            data[:, 40:] = -numpy.inf
        else:
            data[where] = value
        cases.append((name, data))
    out = []
    for i, (name, data) in enumerate(cases):
        file = "float%d.tif" % i
        Image.fromarray(data, mode="F").save(os.path.join(folder, file))
        out.append((name, file, stretched(data)))
    return out


def stretched(data):
    """A float plane as the import stretches it, a grey PNG: between the values at 0.1 % and
    99.9 % of a 4096-bin histogram of the finite samples; NaN and -inf black, +inf white."""
    finite = data[numpy.isfinite(data)].astype(numpy.float64)
    low, high = 0.0, 1.0
    if finite.size:
        least, most = finite.min(), finite.max()
        low, high = least, least + 1
        if most > least:
            span = most - least
            running = numpy.cumsum(numpy.bincount(numpy.floor((finite - least) * 4095 / span).astype(int), minlength=4096))

            def at(q):
                reached = numpy.nonzero(running >= q * finite.size)[0]
                return least + reached[0] * span / 4095 if reached.size else most

            low, high = at(0.001), at(0.999)
            if not high > low:
                low, high = least, most
    with numpy.errstate(invalid="ignore"):
        levels = (data.astype(numpy.float64) - low) * 255 / max(1e-9, high - low)
    grey = numpy.nan_to_num(numpy.clip(levels, 0, 255), nan=0).astype(numpy.uint8)
    # As a PNG, which the page decodes as it is: the page script travels in a size-bound variable.
    png = io.BytesIO()
    Image.fromarray(grey, mode="L").save(png, "PNG")
    return base64.b64encode(png.getvalue()).decode()


def run(session, exe, drag_source):
    folder = os.path.join(session.work, "fotos")
    os.makedirs(folder)
    subprocess.run([sys.executable, os.path.join(TESTING, "fixtures", "picture_variants.py"), folder], check=True)
    with open(os.path.join(folder, "manifest.json"), encoding="utf-8") as f:
        variants = [(v["name"], v["file"], None) for v in json.load(f)] + float_tiffs(folder)
    names = {file: name for name, file, _ in variants}
    files = []
    for _, file, reference in variants:
        with open(os.path.join(folder, file), "rb") as f:
            files.append({"name": file, "b64": base64.b64encode(f.read()).decode(), "reference": reference})

    app = winkit.App(session, exe, page_script("pixels_probe.js", FILES=json.dumps(files)), name="pixels")
    zx, zy, zw, zh = app.place("zone")
    source, _ = drag_file(session, drag_source, [os.path.join(folder, file) for _, file, _ in variants], app,
                          (int(zx + zw / 2), int(zy + zh / 2)))
    app.wait_line("^done$")
    source.kill()
    source.wait()
    session.keep_shot("pixels-window.png")

    rows = {}
    for line in app.lines():
        if line.startswith("row "):
            row = json.loads(line[4:])
            rows[names[row["name"]]] = row
    session.check("every dropped picture came back (%d of %d)" % (len(rows), len(variants)), len(rows) == len(variants))
    for name, _, _ in variants:
        row = rows.get(name)
        if row is None:
            continue
        size = row["reference"]
        if name in WEBKITGTK_UNTURNED:
            size = "x".join(reversed(size.split("x")))
        got = (row["record"], row["stored"]["size"], row["thumbnail"] and row["thumbnail"]["size"])
        session.check("%s: the web view's size and orientation %s (record, picture, thumbnail: %s)" % (name, size, got),
                      got == (size, size, size))
        if name in WEBKITGTK_UNMANAGED or name in WEBKITGTK_UNTURNED:
            continue
        for what in ("stored", "thumbnail"):
            r = row[what]
            session.check("%s: %s within one level of the web view (largest difference %d%s)"
                          % (name, what, r["worst"], ", " + r["first"] if r["worst"] > 1 else ""), r["worst"] <= 1)
    app.end()


def main():
    exe, xwin, drag_source = sys.argv[1:4]
    with winkit.Session(xwin) as session:
        try:
            run(session, exe, drag_source)
        except winkit.Failed as err:
            session.keep_shot("failed-pixels.png")
            session.check(str(err), False)
        return session.summary()


if __name__ == "__main__":
    sys.exit(main())
