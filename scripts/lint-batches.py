"""Runs clang-tidy over the sources named on stdin (NUL-separated), in batches; see scripts/lint-native."""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

BATCH = 8
build = Path(sys.argv[1]).resolve()
root = Path.cwd().resolve()
wanted = {str(root / f) for f in sys.stdin.read().split("\0") if f}

database = json.loads((build / "compile_commands.json").read_text())
commands = {}
for entry in database:
    if entry["file"] in wanted:
        commands[entry["file"]] = entry
missing = sorted(wanted - commands.keys())
if missing:
    # A source that no target compiles is still checked, with clang-tidy's guess at its flags.
    print("lint-native: not in the compile database, checked with default flags:", *missing, sep="\n  ")


def flags(entry):
    """The entry's compiler arguments without its source and output."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a == "-o":
            skip = True
        elif a == entry["file"] or a == "-c":
            continue
        else:
            out.append(a)
    return out


groups = {}
for file, entry in sorted(commands.items()):
    groups.setdefault((entry["directory"], tuple(flags(entry))), []).append(file)

batch_dir = build / "lint-batches"
batch_dir.mkdir(exist_ok=True)
for old in batch_dir.glob("batch_*.cpp"):
    old.unlink()
batch_db, batches = [], {}
for (directory, args), files in groups.items():
    count = -(-len(files) // BATCH)
    for i in range(count):
        part = files[i * len(files) // count : (i + 1) * len(files) // count]
        path = batch_dir / f"batch_{len(batches):03}.cpp"
        # The include of a source file is this batch's purpose, not a mistake.
        path.write_text("".join(f'#include "{f}"  // NOLINT(bugprone-suspicious-include)\n' for f in part))
        batches[str(path)] = part
        batch_db.append({"directory": directory, "file": str(path),
                         "arguments": [*args, "-c", str(path), "-o", str(path) + ".o"]})
(batch_dir / "compile_commands.json").write_text(json.dumps(batch_db, indent=1))


def tidy(database_dir, files):
    run = subprocess.run(["clang-tidy", "-p", str(database_dir), "--quiet", *files],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return run.returncode, run.stdout


def check_batch(path):
    code, out = tidy(batch_dir, [path])
    if code == 0 or "clang-diagnostic-error" not in out:
        return code, out
    # The batch does not compile as one unit: each file alone, as its own target compiles it.
    results = [tidy(build, [f]) for f in batches[path]]
    return max(c for c, _ in results), "".join(o for _, o in results)


jobs = [lambda p=p: check_batch(p) for p in batches] + [lambda f=f: tidy(build, [f]) for f in missing]
with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
    results = list(pool.map(lambda job: job(), jobs))

found = [out for code, out in results if code != 0 or "warning:" in out or "error:" in out]
if found:
    print("".join(found), end="")
    print("lint-native: clang-tidy found the above")
    sys.exit(1)
print(f"lint-native: clang-tidy found nothing ({len(commands)} sources in {len(batches)} batches)")
