#!/usr/bin/env python3
"""Synthetic microscope pictures with known cells: bright round cells on a dark
background, none touching another or the picture's edge. Without --noise the
background is smooth, so the PNG stays small.

    python3 testing/synthetic_cells.py OUT.png --count N [--width 1200] [--height 900]
        [--seed 1] [--radius 9,16] [--gap 8] [--colors white|mixed] [--noise 0] [--quality Q]

writes OUT (PNG; JPEG with --quality) and prints the truth as JSON:
  {"width", "height", "count",
   "cells": [{"x", "y" (centre, pixels), "rx", "ry", "angle" (radians), "color" ("white",
              "red", "green" or "blue"), "rgb", "box": [x0, y0, x1, y1] (pixels)}]}

From Python: synthetic_cells.picture(count, ...) -> (H x W x 3 uint8 array, truth).
The same arguments give the same picture. "mixed" colours the cells like the
application's demonstration samples (pink-red, green, purple), whose brightest
channel names the colour; "white" cells are bright in every channel.

Needs numpy and PIL (Debian's python3-numpy, python3-pil); an interpreter without
them hands over to /usr/bin/python3.
"""

import argparse
import json
import math
import sys

sys.dont_write_bytecode = True

PALETTES = {
    "white": [("white", (235, 235, 235))],
    "mixed": [("red", (220, 40, 90)), ("green", (120, 220, 80)), ("blue", (160, 80, 220))],
}
BACKGROUND = (4, 18)  # darkest at the corners, brightest in the middle, as under a microscope's lamp
EDGE = 3  # smallest distance from a cell to the picture's edge



def half_extents(rx, ry, angle):
    c, s = math.cos(angle), math.sin(angle)
    return math.sqrt((rx * c) ** 2 + (ry * s) ** 2), math.sqrt((rx * s) ** 2 + (ry * c) ** 2)


def place(rng, count, width, height, radius, gap):
    cells = []
    for _ in range(count):
        for _attempt in range(5000):
            ry = rng.uniform(*radius)
            rx = ry * rng.uniform(0.85, 1.15)
            angle = rng.uniform(0, math.pi)
            hx, hy = half_extents(rx, ry, angle)
            x = rng.uniform(hx + EDGE, width - hx - EDGE)
            y = rng.uniform(hy + EDGE, height - hy - EDGE)
            reach = max(rx, ry)
            if all(math.hypot(x - c["x"], y - c["y"]) >= reach + max(c["rx"], c["ry"]) + gap for c in cells):
                cells.append({"x": x, "y": y, "rx": rx, "ry": ry, "angle": angle, "hx": hx, "hy": hy})
                break
        else:
            raise ValueError("no caben %d células de ese tamaño en %d x %d px" % (count, width, height))
    return cells


def picture(count, width=1200, height=900, seed=1, radius=(9.0, 16.0), gap=8.0, colors="white", noise=0):
    import numpy as np

    rng = np.random.default_rng(seed)
    cells = place(rng, count, width, height, radius, gap)
    palette = PALETTES[colors]
    ys, xs = np.mgrid[0:height, 0:width]
    falloff = ((xs / width - 0.5) ** 2 + (ys / height - 0.5) ** 2) * 2
    canvas = BACKGROUND[1] - (BACKGROUND[1] - BACKGROUND[0]) * falloff
    if noise:
        canvas = canvas + rng.integers(0, noise + 1, size=(height, width))
    canvas = np.repeat(canvas[..., None], 3, axis=2)
    truth = []
    for cell in cells:
        name, rgb = palette[int(rng.integers(0, len(palette)))]
        x0, x1 = int(math.floor(cell["x"] - cell["hx"] - 1)), int(math.ceil(cell["x"] + cell["hx"] + 1))
        y0, y1 = int(math.floor(cell["y"] - cell["hy"] - 1)), int(math.ceil(cell["y"] + cell["hy"] + 1))
        ys, xs = np.mgrid[y0:y1, x0:x1]
        dx, dy = xs + 0.5 - cell["x"], ys + 0.5 - cell["y"]
        c, s = math.cos(cell["angle"]), math.sin(cell["angle"])
        u, v = (dx * c + dy * s) / cell["rx"], (-dx * s + dy * c) / cell["ry"]
        d = np.sqrt(u * u + v * v)
        # Brightest in the middle, a soft one-pixel rim: what a stained nucleus looks like.
        weight = np.clip((1 - d) * min(cell["rx"], cell["ry"]), 0, 1) * (1 - 0.3 * np.minimum(d, 1) ** 2)
        patch = canvas[y0:y1, x0:x1]
        patch += weight[..., None] * (np.array(rgb, dtype=np.float64) - patch)
        truth.append({"x": round(cell["x"], 2), "y": round(cell["y"], 2), "rx": round(cell["rx"], 2),
                      "ry": round(cell["ry"], 2), "angle": round(cell["angle"], 4), "color": name, "rgb": list(rgb),
                      "box": [round(cell["x"] - cell["hx"], 2), round(cell["y"] - cell["hy"], 2),
                              round(cell["x"] + cell["hx"], 2), round(cell["y"] + cell["hy"], 2)]})
    image = np.clip(np.rint(canvas), 0, 255).astype(np.uint8)
    return image, {"width": width, "height": height, "count": len(truth), "cells": truth}


def main():
    parser = argparse.ArgumentParser(description="synthetic picture of known cells")
    parser.add_argument("out")
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--width", type=int, default=1200)
    parser.add_argument("--height", type=int, default=900)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--radius", default="9,16", help="smallest and largest radius, pixels")
    parser.add_argument("--gap", type=float, default=8.0)
    parser.add_argument("--colors", choices=sorted(PALETTES), default="white")
    parser.add_argument("--noise", type=int, default=0, help="largest added noise level, 0 to 255")
    parser.add_argument("--quality", type=int, help="write JPEG with this quality instead of PNG")
    args = parser.parse_args()
    try:
        low, high = (float(v) for v in args.radius.split(","))
    except ValueError:
        parser.error("--radius wants two numbers: MIN,MAX")
    from PIL import Image

    try:
        image, truth = picture(args.count, args.width, args.height, args.seed, (low, high), args.gap, args.colors,
                              args.noise)
    except ValueError as err:
        parser.error(str(err))
    if args.quality:
        Image.fromarray(image).save(args.out, format="JPEG", quality=args.quality)
    else:
        Image.fromarray(image).save(args.out, format="PNG")
    json.dump(truth, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")


if __name__ == "__main__":
    import debian_python

    debian_python.require_numpy_and_pil()
    main()
