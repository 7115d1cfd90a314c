#!/usr/bin/python3
"""The 14 mixed microscope pictures of the batch benchmark, written to OUTDIR:

    batch_pictures.py OUTDIR

16-bit grey TIFFs as an sCMOS camera writes them (plain, deflated, big-endian, and one
of two pages), 12-bit grey in 16-bit TIFFs of a CCD, 8-bit RGB TIFFs of a colour camera,
RGB PNGs and JPEGs, each of known round cells on a lit ground with some shot noise
(testing/synthetic_cells.py). Prints one JSON line: [{"name", "count", "bytes"}...].
"""

import io
import json
import os
import sys

import numpy as np
import tifffile
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing"))
import synthetic_cells  # noqa: E402

# name, width, height, cells, how it is written
PICTURES = [
    ("scmos_01.tif", 2048, 2048, 140, "grey16"),
    ("scmos_02.tif", 2048, 2048, 120, "grey16 deflate"),
    ("scmos_03.tif", 2048, 2048, 130, "grey16 big-endian"),
    ("scmos_04_canales.tif", 2048, 2048, 110, "grey16 two pages"),
    ("ccd_01.tif", 1392, 1040, 60, "grey12"),
    ("ccd_02.tif", 1392, 1040, 55, "grey12"),
    ("color_01.tif", 2560, 1920, 150, "rgb8"),
    ("color_02.tif", 2560, 1920, 140, "rgb8 deflate"),
    ("campo_01.png", 2048, 1536, 100, "png"),
    ("campo_02.png", 2048, 1536, 90, "png"),
    ("campo_03.png", 2048, 1536, 95, "png"),
    ("foto_01.jpg", 1920, 1440, 80, "jpeg"),
    ("foto_02.jpg", 1920, 1440, 85, "jpeg"),
    ("foto_03.jpg", 1920, 1440, 75, "jpeg"),
]


def camera16(grey8, rng, top):
    """A camera's reading of the 8-bit picture: offset, gain up to `top`, shot noise."""
    signal = 100 + grey8.astype(np.float64) * ((top - 200) / 255)
    return np.clip(rng.normal(signal, np.sqrt(signal)), 0, top).astype(np.uint16)


def write(path, width, height, count, how, seed):
    rgb, truth = synthetic_cells.picture(count, width, height, seed=seed, noise=6)
    rng = np.random.default_rng(seed)
    grey = rgb[..., 0]
    if how.startswith("grey16"):
        data = camera16(grey, rng, 65535)
        options = {}
        if "deflate" in how:
            options["compression"] = "zlib"
        if "big-endian" in how:
            options["byteorder"] = ">"
        if "two pages" in how:
            data = np.stack([data, camera16(grey // 2, rng, 65535)])
        tifffile.imwrite(path, data, photometric="minisblack", **options)
    elif how == "grey12":
        tifffile.imwrite(path, camera16(grey, rng, 4095), photometric="minisblack")
    elif how.startswith("rgb8"):
        tifffile.imwrite(path, rgb, photometric="rgb", **({"compression": "zlib"} if "deflate" in how else {}))
    elif how == "png":
        Image.fromarray(rgb).save(path, format="PNG")
    else:
        Image.fromarray(rgb).save(path, format="JPEG", quality=92)
    return truth["count"]


def main(outdir):
    os.makedirs(outdir, exist_ok=True)
    out = []
    for i, (name, width, height, count, how) in enumerate(PICTURES):
        path = os.path.join(outdir, name)
        placed = write(path, width, height, count, how, 500 + i)
        out.append({"name": name, "count": placed, "bytes": os.path.getsize(path)})
    json.dump(out, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main(sys.argv[1])
