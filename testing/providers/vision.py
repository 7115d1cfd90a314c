"""What the model stand-in sees: bright round cells on a dark background.

Pure functions over decoded pictures (numpy arrays), used by provider_standin.py:
  decode(bytes)                    -> H x W x 3 uint8 picture
  answer(picture, prompt, config)  -> the model's answer text
  find_cells(rgb)                  -> components (boxes in pixels, area, colour)
  detection_answer(cells, ...)     -> the answer text of a detection request
  classification_answer(...)       -> the answer text of a numbered-candidates request
  image_tokens(provider, w, h)     -> the provider's published token count for a picture

A cell is a connected region (8-neighbours) of pixels whose brightest channel is
above an Otsu threshold, never below FLOOR so that a picture of noise alone has no
cells. The cyan outlines and numbers the application draws on its numbered
pictures are not cells.
"""

import io
import json
import math
import re

import numpy as np
from PIL import Image

FLOOR = 64
MIN_AREA = 4
MIDDLE_SHARE = 0.25  # of a candidate's middle that must be cell for it to be one
LABELS_HEADING = "## Etiquetas posibles"
CANDIDATES_HEADING = "Candidatas de esta imagen"
CANDIDATE_LINE = re.compile(r"^\s*(\d+): \[(-?\d+), (-?\d+), (-?\d+), (-?\d+)\]\s*$")
LABEL_LINE = re.compile(r"^- «(.+?)»")
FALLBACK_LABEL = "célula"


class Undecodable(Exception):
    pass


def decode(data):
    """The picture in PNG, JPEG or any other form PIL reads, as H x W x 3 uint8."""
    try:
        with Image.open(io.BytesIO(data)) as image:
            return np.asarray(image.convert("RGB"))
    except (OSError, ValueError, Image.DecompressionBombError):
        raise Undecodable()


def answer(rgb, prompt, config):
    """The model's answer text to a prompt about this picture."""
    if is_classification(prompt):
        return classification_answer(rgb, prompt, config)
    height, width = rgb.shape[:2]
    return detection_answer(find_cells(rgb, config.get("minArea", MIN_AREA)), width, height, prompt, config)


def otsu(values):
    hist = np.bincount(values.ravel(), minlength=256).astype(np.float64)
    total = hist.sum()
    if total == 0:
        return 255
    levels = np.arange(256)
    weight0 = np.cumsum(hist)
    mean0 = np.cumsum(hist * levels)
    weight1 = total - weight0
    with np.errstate(divide="ignore", invalid="ignore"):
        between = (mean0[-1] * weight0 / total - mean0) ** 2 / (weight0 * weight1)
    between[~np.isfinite(between)] = 0
    return int(np.argmax(between))


def label_runs(mask):
    """Connected regions of a boolean mask, as (row, start, end, region) runs."""
    height, width = mask.shape
    padded = np.zeros((height, width + 2), dtype=np.int8)
    padded[:, 1:-1] = mask
    step = np.diff(padded, axis=1)
    rows, starts = np.nonzero(step == 1)
    _, ends = np.nonzero(step == -1)
    parent = list(range(len(rows)))

    def root(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    first = np.searchsorted(rows, np.arange(height + 2))
    for r in range(height - 1):
        i, i_end = first[r], first[r + 1]
        j, j_end = first[r + 1], first[r + 2]
        while i < i_end and j < j_end:
            # Runs [start, end) touch diagonally too: 8-neighbours.
            if starts[j] <= ends[i] and starts[i] <= ends[j]:
                a, b = root(i), root(j)
                if a != b:
                    parent[max(a, b)] = min(a, b)
            if ends[i] < ends[j]:
                i += 1
            else:
                j += 1
    regions = np.array([root(i) for i in range(len(rows))], dtype=np.int64)
    return rows, starts, ends, regions


def bright(rgb):
    """The pixels that belong to cells: brightest channel above the threshold, never cyan."""
    red, green, blue = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    level = np.maximum(np.maximum(red, green), blue)
    level[(red < 100) & (green > 150) & (blue > 150)] = 0
    return level > max(FLOOR, otsu(level))


def find_cells(rgb, min_area=MIN_AREA):
    """Cells of an H x W x 3 uint8 picture, in reading order (top to bottom, left to right).

    Each: {"x0", "y0", "x1", "y1"} (pixels, ends exclusive), "area", "color" (mean RGB)."""
    mask = bright(rgb)
    rows, starts, ends, regions = label_runs(mask)
    if len(rows) == 0:
        return []
    ids, index = np.unique(regions, return_inverse=True)
    n = len(ids)
    area = np.zeros(n, dtype=np.int64)
    np.add.at(area, index, ends - starts)
    x0 = np.full(n, np.iinfo(np.int64).max)
    np.minimum.at(x0, index, starts)
    x1 = np.zeros(n, dtype=np.int64)
    np.maximum.at(x1, index, ends)
    y0 = np.full(n, np.iinfo(np.int64).max)
    np.minimum.at(y0, index, rows)
    y1 = np.zeros(n, dtype=np.int64)
    np.maximum.at(y1, index, rows + 1)
    cells = [
        {"x0": int(x0[k]), "y0": int(y0[k]), "x1": int(x1[k]), "y1": int(y1[k]), "area": int(area[k]),
         # The bright pixels of its box: a close neighbour's corner barely moves the mean.
         "color": rgb[y0[k]:y1[k], x0[k]:x1[k]][mask[y0[k]:y1[k], x0[k]:x1[k]]].mean(axis=0).tolist()}
        for k in range(n) if area[k] >= min_area
    ]
    cells.sort(key=lambda c: (c["y0"], c["x0"]))
    return cells


def colour_name(rgb):
    return ("red", "green", "blue")[int(np.argmax(rgb))]


def prompt_labels(text):
    """The label names a detection prompt offers, in its order."""
    names, inside = [], False
    for line in text.split("\n"):
        if line.startswith("## "):
            inside = line.strip() == LABELS_HEADING
            continue
        match = LABEL_LINE.match(line) if inside else None
        if match:
            names.append(match.group(1))
    return names


def label_for(cell, config, offered):
    by_colour = config.get("labelsByColor") or {}
    name = by_colour.get(colour_name(cell["color"]))
    if name:
        return name
    return config.get("label") or (offered[0] if offered else FALLBACK_LABEL)


def box(cell, width, height, coords):
    """The cell's box as ymin, xmin, ymax, xmax in one of the conventions models answer in."""
    y0, x0, y1, x1 = cell["y0"], cell["x0"], cell["y1"], cell["x1"]
    if coords == "pixels":
        return "box_2d", [y0, x0, y1, x1]
    if coords == "fractions":
        return "box", [round(y0 / height, 4), round(x0 / width, 4), round(y1 / height, 4), round(x1 / width, 4)]
    return "box_2d", [round(y0 / height * 1000), round(x0 / width * 1000),
                      round(y1 / height * 1000), round(x1 / width * 1000)]


def wrap(text, how):
    if how == "fence":
        return "```json\n" + text + "\n```"
    if how == "prose":
        return "Estas son las células que encontré:\n" + text
    return text


def dumps(value):
    return json.dumps(value, ensure_ascii=False)


def detection_answer(cells, width, height, prompt, config):
    offered = prompt_labels(prompt)
    items = []
    for cell in cells:
        key, value = box(cell, width, height, config.get("coords", "box_2d"))
        items.append({"label": label_for(cell, config, offered), key: value, "shape": "ellipse",
                      "confidence": config.get("confidence", 0.9)})
    return wrap(dumps({config.get("listKey", "detections"): items}), config.get("wrap", "bare"))


def candidates(prompt):
    """The numbered candidates a classification prompt lists: id -> 0-1000 box (ymin, xmin, ymax, xmax)."""
    found, inside = {}, False
    for line in prompt.split("\n"):
        if line.startswith(CANDIDATES_HEADING):
            inside = True
            continue
        match = CANDIDATE_LINE.match(line) if inside else None
        if match:
            found[int(match.group(1))] = [int(v) for v in match.group(2, 3, 4, 5)]
        elif inside and line.strip():
            inside = False
    return found


def middle_half(low, high, limit):
    """The middle half of [low, high) in whole pixels, at least one, within 0..limit."""
    start = min(max(0, round(low + (high - low) / 4)), limit - 1)
    return slice(start, min(limit, max(start + 1, round(high - (high - low) / 4))))


def classification_answer(rgb, prompt, config):
    """A class for every listed candidate whose middle is a cell, "ignorar" for the rest. Only the
    middle half of each box is looked at: the application outlines the box and writes its number
    beside it, and a neighbour's number may cover a corner."""
    offered = prompt_labels(prompt)
    mask = bright(rgb)
    height, width = mask.shape
    answers = []
    for cid, (ymin, xmin, ymax, xmax) in candidates(prompt).items():
        rows = middle_half(ymin / 1000 * height, ymax / 1000 * height, height)
        cols = middle_half(xmin / 1000 * width, xmax / 1000 * width, width)
        middle = mask[rows, cols]
        label = "ignorar"
        if middle.size and middle.mean() >= MIDDLE_SHARE:
            colour = rgb[rows, cols][middle].mean(axis=0)
            label = label_for({"color": colour}, config, offered)
        answers.append({"id": cid, "label": label, "confidence": config.get("confidence", 0.9)})
    limit = config.get("classifyAtMost")
    if isinstance(limit, int):
        answers = answers[:limit]
    return wrap(dumps({"cells": answers}), config.get("wrap", "bare"))


def is_classification(prompt):
    return CANDIDATES_HEADING in prompt


def image_tokens(provider, width, height):
    """Input tokens of one picture, by each provider's published rule."""
    if provider == "gemini":
        if width <= 384 and height <= 384:
            return 258
        return math.ceil(width / 768) * math.ceil(height / 768) * 258
    if provider == "openai":
        s = min(1, 2048 / max(width, height))
        w1, h1 = width * s, height * s
        a = min(1, 768 / min(w1, h1))
        return 85 + 170 * math.ceil(w1 * a / 512) * math.ceil(h1 * a / 512)
    r = min(1, 1568 / max(width, height))
    return math.ceil(width * r * height * r / 750)
