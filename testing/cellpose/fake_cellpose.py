#!/usr/bin/env python3
"""Stand-in for a Python interpreter with Cellpose installed.

Named as the interpreter (`x-python`, `python`), it answers the two command
lines the application uses:

  fake_cellpose.py -c "import importlib.metadata as m; print(m.version('cellpose'))"
  fake_cellpose.py -m cellpose --image_path IMG --pretrained_model MODEL
                   --diameter D --save_png --no_npy --savedir DIR [--use_gpu]

Segmentation is real in a small way: pixels of the input PNG (8-bit, any colour
type, not interlaced) brighter than half scale are cells; each 4-connected
region gets its own label, numbered in scan order. The mask goes to
DIR/<image stem>_cp_masks.png as a 16-bit greyscale PNG, as Cellpose writes it.

Scripted failures:
  - the interpreter's own file name containing "sin-cellpose" (a symlink to
    this script): the check fails as without the package;
  - the file name containing "lento": the check hangs;
  - models "fake-crash" (ten lines on stderr, exit 1), "fake-nomodule" (Python's
    "No module named cellpose"), "fake-hang" (never ends), "fake-nomask" (exit 0
    without a mask), "fake-argv" (prints its argument vector and working folder
    as JSON on stderr, exit 1); a model given as a file path is read, and a
    file holding one of these names acts as that model.
  - FAKE_CELLPOSE_PIDFILE: a hanging run writes its process id there first.
"""
import argparse
import json
import os
import struct
import sys
import time
import zlib

VERSION = "3.1.1.1"


def hang():
    pidfile = os.environ.get("FAKE_CELLPOSE_PIDFILE")
    if pidfile:
        with open(pidfile, "w") as f:
            f.write(str(os.getpid()))
    sys.stdout.write("procesando...\n")
    sys.stdout.flush()
    while True:
        time.sleep(60)


def check(script):
    name = os.path.basename(sys.argv[0])
    if "lento" in name:
        hang()
    if "importlib.metadata" not in script or "cellpose" not in script:
        sys.stderr.write("fake_cellpose: unexpected -c script\n")
        return 2
    if "sin-cellpose" in name:
        sys.stderr.write("Traceback (most recent call last):\n")
        sys.stderr.write("importlib.metadata.PackageNotFoundError: No package metadata was found for cellpose\n")
        return 1
    print("  " + VERSION + "  ")
    return 0


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or interlace != 0 or colour == 3:
        raise ValueError("unsupported PNG for the stand-in")
    channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            upleft = prev[i - channels] if i >= channels else 0
            pred = (0, left, up, (left + up) // 2, paeth(left, up, upleft))[kind]
            line[i] = (line[i] + pred) & 0xFF
        rows.append([line[x * channels] for x in range(width)])  # first sample = brightness
        prev = line
    return width, height, rows


def label_regions(width, height, rows):
    labels = [[0] * width for _ in range(height)]
    count = 0
    for y in range(height):
        for x in range(width):
            if rows[y][x] > 127 and labels[y][x] == 0:
                count += 1
                labels[y][x] = count
                stack = [(x, y)]
                while stack:
                    cx, cy = stack.pop()
                    for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                        if 0 <= nx < width and 0 <= ny < height and rows[ny][nx] > 127 and labels[ny][nx] == 0:
                            labels[ny][nx] = count
                            stack.append((nx, ny))
    return labels


def write_mask(path, width, height, labels):
    raw = b"".join(b"\x00" + b"".join(struct.pack(">H", v) for v in row) for row in labels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def segment(argv):
    parser = argparse.ArgumentParser(prog="cellpose")
    parser.add_argument("--image_path", required=True)
    parser.add_argument("--pretrained_model", default="cyto3")
    parser.add_argument("--diameter", type=float, default=30.0)
    parser.add_argument("--save_png", action="store_true")
    parser.add_argument("--no_npy", action="store_true")
    parser.add_argument("--savedir", default=None)
    parser.add_argument("--use_gpu", action="store_true")
    args = parser.parse_args(argv)
    model = args.pretrained_model
    if model.startswith("/"):
        # A model file, loaded as Cellpose loads its weights; one holding a
        # scripted model name behaves as that model.
        try:
            with open(model, "rb") as f:
                weights = f.read()
        except OSError as e:
            sys.stderr.write(f"cellpose: no se pudo cargar {model}: {e}\n")
            return 1
        if weights.startswith(b"fake-"):
            model = weights.decode("ascii").strip()
    if model == "fake-argv":
        sys.stderr.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd()}) + "\n")
        return 1
    if model == "fake-crash":
        for i in range(1, 11):
            sys.stderr.write(f"línea {i}\r\n" if i % 2 else f"línea {i}\n")
        return 1
    if model == "fake-nomodule":
        sys.stderr.write(f"{sys.argv[0]}: No module named cellpose\n")
        return 1
    if model == "fake-hang":
        hang()
    sys.stderr.write(f"cellpose: modelo {model}, diámetro {args.diameter}, gpu {args.use_gpu}\n")
    if model == "fake-nomask" or not args.save_png:
        return 0
    width, height, rows = read_png(args.image_path)
    labels = label_regions(width, height, rows)
    stem = os.path.splitext(os.path.basename(args.image_path))[0]
    out_dir = args.savedir or os.path.dirname(args.image_path)
    write_mask(os.path.join(out_dir, stem + "_cp_masks.png"), width, height, labels)
    return 0


def main():
    argv = sys.argv[1:]
    if len(argv) >= 2 and argv[0] == "-c":
        return check(argv[1])
    if len(argv) >= 2 and argv[0] == "-m" and argv[1] == "cellpose":
        return segment(argv[2:])
    sys.stderr.write("fake_cellpose: unexpected command line: " + json.dumps(argv) + "\n")
    return 2


if __name__ == "__main__":
    sys.exit(main())
