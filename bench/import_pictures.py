#!/usr/bin/env python3
"""Microscope-like pictures for the import benchmark, and the Python pipeline it is
measured against.

    import_pictures.py write OUTDIR COUNT     COUNT 4096x4096 16-bit grey TIFFs
    import_pictures.py pipeline OUTDIR        per file: tifffile read, the import's
                                              stretch, RGBA, PNG encode (Pillow)

Each picture is a lit background with shot noise and a few hundred round cells,
as a 16-bit camera gives it, so its PNG is as large as real ones (about 15 MB).
The pipeline prints one JSON line: {"ms": [...], "steps": {"read": [...], ...}}.
"""

import io
import json
import os
import sys
import time

import numpy as np
import tifffile
from PIL import Image

SIZE = 4096


def picture(seed):
    rnd = np.random.default_rng(seed)
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(np.float32)
    base = 900 + 300 * np.sin(x / 700) * np.cos(y / 900)
    for _ in range(300):
        cx, cy, r = rnd.uniform(0, SIZE), rnd.uniform(0, SIZE), rnd.uniform(12, 40)
        x0, x1, y0, y1 = int(max(0, cx - r)), int(min(SIZE, cx + r + 1)), int(max(0, cy - r)), int(min(SIZE, cy + r + 1))
        d = (x[y0:y1, x0:x1] - cx) ** 2 + (y[y0:y1, x0:x1] - cy) ** 2
        base[y0:y1, x0:x1] += np.where(d < r * r, 2500 * (1 - d / (r * r)), 0)
    return np.clip(rnd.poisson(base), 0, 65535).astype(np.uint16)


def stretch(plane):
    """The import's percentileRange and toEightBit, vectorised."""
    lo, hi = float(plane.min()), float(plane.max())
    if not hi > lo:
        return np.zeros(plane.shape, np.uint8)
    step = max(1, plane.size // 2_000_000)
    counted = plane.ravel()[::step]
    bins = np.bincount(((counted.astype(np.float64) - lo) * 4095 / (hi - lo)).astype(np.int64), minlength=4096)
    running = np.cumsum(bins)
    at = lambda q: lo + int(np.argmax(running >= q * counted.size)) * (hi - lo) / 4095
    a, b = at(0.001), at(0.999)
    if not b > a:
        a, b = lo, hi
    return np.clip((plane.astype(np.float64) - a) * 255 / max(1e-9, b - a), 0, 255).astype(np.uint8)


def pipeline(folder):
    files = sorted(f for f in os.listdir(folder) if f.endswith(".tif"))
    steps = {"read": [], "stretch": [], "encode": []}
    total = []
    for name in files:
        t0 = time.perf_counter()
        plane = tifffile.imread(os.path.join(folder, name))
        t1 = time.perf_counter()
        grey = stretch(plane)
        rgba = np.empty((SIZE, SIZE, 4), np.uint8)
        rgba[..., 0] = rgba[..., 1] = rgba[..., 2] = grey
        rgba[..., 3] = 255
        t2 = time.perf_counter()
        out = io.BytesIO()
        Image.fromarray(rgba, "RGBA").save(out, format="PNG", compress_level=1)
        t3 = time.perf_counter()
        steps["read"].append((t1 - t0) * 1000)
        steps["stretch"].append((t2 - t1) * 1000)
        steps["encode"].append((t3 - t2) * 1000)
        total.append((t3 - t0) * 1000)
    print(json.dumps({"ms": total, "steps": steps, "png_mb": out.tell() / 1e6}))


def main():
    if sys.argv[1] == "write":
        folder, count = sys.argv[2], int(sys.argv[3])
        os.makedirs(folder, exist_ok=True)
        first = picture(1)
        for i in range(count):
            # Each file its own bytes; the pictures share their cells.
            tifffile.imwrite(os.path.join(folder, f"campo {i:02d}.tif"), np.roll(first, i * 97, axis=1))
    else:
        pipeline(sys.argv[2])


if __name__ == "__main__":
    main()
