#!/usr/bin/env python3
"""write_project of a synthetic record (200 images x 1000 detections), request in
to file flushed, against a plain write+fsync of the same bytes and against
Python's json.dump(indent=2, sort_keys=True) of the same record, in one run.
Each write goes once as archive imports send it and once as the page's saves do,
with the `updatedAt` of the version on disk that it may replace.

    bench/write_project.py [build folder, default build/bench] [runs, default 7]

The first two writes (the project's first, and the one that makes its backup) are
left out; then write_project and the plain write alternate, min / median / max.
"""
import http.client
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
exe = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", build, "vireta")


def record():
    rnd = random.Random(7)
    images = []
    for i in range(200):
        dets = [{"id": f"d_{i:04x}{j:012x}", "x": rnd.random(), "y": rnd.random(), "w": rnd.random() / 20,
                 "h": rnd.random() / 20, "shape": "ellipse", "label": "l_0123456789abcdef", "source": "ai",
                 "confidence": round(rnd.random(), 3), "reviewed": False} for j in range(1000)]
        images.append({"id": f"img_{i:016x}", "name": f"muestra {i}.tif", "status": "done", "detections": dets})
    return {"schemaVersion": 1, "id": "p_bench", "name": "Banco", "analyses": [{"id": "a_1", "images": images}],
            "updatedAt": 1765000000000}


def main():
    home = tempfile.mkdtemp(prefix="vireta-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config")
    app = subprocess.Popen([exe, "--serve", "--port", "0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        m = re.search(r"127\.0\.0\.1:(\d+)/#t=([0-9a-f]+)", app.stdout.readline())
        port, token = int(m.group(1)), m.group(2)

        def call(command, body):
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            c.request("POST", "/__ipc/" + command, body, {"x-vireta-token": token, "content-type": "application/json"})
            r = c.getresponse()
            data = r.read()
            if r.status != 200:
                raise SystemExit(f"{command}: {r.status} {data[:200]}")
            return json.loads(data)

        root = call("default_projects_dir", b"{}")
        obj = record()
        body = json.dumps({"root": root, "id": "p_bench", "data": obj}, separators=(",", ":")).encode()
        checked = json.dumps({"root": root, "id": "p_bench", "data": obj, "expectedUpdatedAt": obj["updatedAt"]},
                             separators=(",", ":")).encode()
        for _ in range(2):
            call("write_project", body)
        written = open(os.path.join(root, "p_bench", "project.json"), "rb").read()

        def plain_write():
            path = os.path.join(home, "plain.json")
            t = time.perf_counter()
            fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.write(fd, written)
            os.fsync(fd)
            os.close(fd)
            return time.perf_counter() - t

        load_before = os.getloadavg()[0]
        times, checked_times, plain_times = [], [], []
        for _ in range(runs):
            t = time.perf_counter()
            call("write_project", body)
            times.append(time.perf_counter() - t)
            plain_times.append(plain_write())
            t = time.perf_counter()
            call("write_project", checked)
            checked_times.append(time.perf_counter() - t)
        native = sorted(times)[len(times) // 2]
        plain = sorted(plain_times)[len(plain_times) // 2]

        t = time.perf_counter()
        with open(os.path.join(home, "python.json"), "w") as f:
            json.dump(obj, f, indent=2, sort_keys=True)
            f.flush()
            os.fsync(f.fileno())
        python = time.perf_counter() - t

        print(f"record: {len(body) / 1e6:.1f} MB compact, {len(written) / 1e6:.1f} MB as written")
        ms = lambda xs: " / ".join(f"{x * 1000:.0f}" for x in (min(xs), sorted(xs)[len(xs) // 2], max(xs)))
        print(f"{runs} runs each, min / median / max ms")
        print(f"write_project (request in, flushed): {ms(times)}")
        print(f"write_project with the version it replaces (the page's saves): {ms(checked_times)}")
        print(f"plain write+fsync of the same bytes: {ms(plain_times)}  -> ratio of medians {native / plain:.2f}x (goal <= 3)")
        ratios = sorted(t / p for t, p in zip(times, plain_times))
        print(f"ratio of each write_project to the plain write after it: {ratios[0]:.2f} / {ratios[len(ratios) // 2]:.2f} / {ratios[-1]:.2f}")
        print(f"load average (1 min) before / after the runs: {load_before:.1f} / {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        print(f"python json.dump indent=2 sort_keys: {python * 1000:.0f}  -> {python / native:.2f}x write_project")
    finally:
        app.kill()
        app.wait()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
