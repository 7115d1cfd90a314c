#!/usr/bin/env python3
"""The provider stand-in's own promises: its model counts the cells of synthetic
pictures exactly, each provider answers and fails in its documented form at its own
address, and the stand-in ends with the process that started it.

    python3 testing/providers/provider_standin_test.py
"""

import base64
import http.client
import io
import json
import os
import signal
import subprocess
import sys
import threading
import time
import unittest
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, HERE)
if __name__ == "__main__":
    import debian_python

    debian_python.require_numpy_and_pil()

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import synthetic_cells  # noqa: E402
import vision  # noqa: E402

STANDIN = os.path.join(HERE, "provider_standin.py")
KEYS = {"gemini": "test-gemini-key", "openai": "sk-test-openai-key", "anthropic": "sk-ant-test-anthropic-key"}
PROMPT = "Intro\n\n## Etiquetas posibles\n- «Célula viva»: brillante\n- «Muerta»\n\n## Tarea\nContá."


def encoded(picture, fmt="PNG", quality=92, scale=1.0):
    image = Image.fromarray(picture)
    if scale != 1.0:
        image = image.resize((round(image.width * scale), round(image.height * scale)), Image.LANCZOS)
    out = io.BytesIO()
    image.save(out, format=fmt, quality=quality)
    return out.getvalue()


def one_per_cell(test, cells, truth, scale=1.0):
    def holds(c, t):
        return c["x0"] <= t["x"] * scale <= c["x1"] and c["y0"] <= t["y"] * scale <= c["y1"]
    test.assertEqual([n for n in (sum(holds(c, t) for c in cells) for t in truth["cells"]) if n != 1], [])
    test.assertEqual([n for n in (sum(holds(c, t) for t in truth["cells"]) for c in cells) if n != 1], [])


class FindsCells(unittest.TestCase):
    def test_every_cell_once(self):
        cases = [
            ("white cells, PNG", dict(count=40, width=1000, height=800, seed=1), "PNG", 1.0),
            ("mixed colours shrunk to 1536 px, JPEG", dict(count=60, width=2300, height=1500, seed=2, colors="mixed"),
             "JPEG", 1536 / 2300),
            ("noisy background, JPEG 75", dict(count=30, width=900, height=700, seed=3, noise=30), "JPEG", 1.0),
            ("small crowded cells", dict(count=120, width=800, height=600, seed=4, radius=(5, 7), gap=5), "PNG", 1.0),
            ("no cells at all", dict(count=0, width=500, height=400, seed=5, noise=30), "JPEG", 1.0),
        ]
        for name, options, fmt, scale in cases:
            with self.subTest(name):
                picture, truth = synthetic_cells.picture(**options)
                quality = 75 if options.get("noise") else 92
                cells = vision.find_cells(vision.decode(encoded(picture, fmt, quality, scale)))
                self.assertEqual(len(cells), truth["count"])
                one_per_cell(self, cells, truth, scale)

    def test_colour_names_follow_the_brightest_channel(self):
        picture, truth = synthetic_cells.picture(30, 700, 500, seed=6, colors="mixed")
        cells = vision.find_cells(picture)
        self.assertEqual(sorted(vision.colour_name(c["color"]) for c in cells), sorted(t["color"] for t in truth["cells"]))

    def test_numbered_candidates_are_classified_by_what_they_hold(self):
        picture, truth = synthetic_cells.picture(3, 400, 300, seed=12, colors="mixed")
        # The application outlines each candidate in cyan and writes its number on a dark box
        # above it, which may cover a corner of a neighbour.
        for t in truth["cells"]:
            x0, y0, x1, y1 = (int(v) for v in t["box"])
            picture[y0 - 1:y1 + 2, [x0 - 1, x1 + 1]] = (0, 229, 255)
            picture[[y0 - 1, y1 + 1], x0 - 1:x1 + 2] = (0, 229, 255)
            picture[max(0, y0 - 12):y0 - 1, x0 - 1:x0 + 14] = (0, 0, 0)
            picture[y0:y0 + 4, x0:x0 + 4] = (0, 0, 0)
        lines = ["%d: [%d, %d, %d, %d]" % (i + 1, t["box"][1] / 300 * 1000 - 5, t["box"][0] / 400 * 1000 - 5,
                                          t["box"][3] / 300 * 1000 + 5, t["box"][2] / 400 * 1000 + 5)
                 for i, t in enumerate(truth["cells"])]
        lines.append("9: [0, 0, 20, 20]")
        prompt = PROMPT + "\nCandidatas de esta imagen (id: [ymin, xmin, ymax, xmax] en coordenadas 0–1000):\n" + \
            "\n".join(lines) + "\n\nRespondé únicamente con JSON"
        by_colour = {"red": "Célula viva", "green": "Muerta", "blue": "Muerta"}
        answer = json.loads(vision.answer(picture, prompt, {"confidence": 0.8, "labelsByColor": by_colour}))
        self.assertEqual(answer, {"cells": [{"id": i + 1, "label": by_colour[t["color"]], "confidence": 0.8}
                                            for i, t in enumerate(truth["cells"])]
                                  + [{"id": 9, "label": "ignorar", "confidence": 0.8}]})
        self.assertEqual({c["label"] for c in json.loads(vision.answer(picture, prompt, {}))["cells"][:3]}, {"Célula viva"})
        limited = json.loads(vision.answer(picture, prompt, {"classifyAtMost": 2}))
        self.assertEqual([c["id"] for c in limited["cells"]], [1, 2])


def generation_request(provider, picture_bytes, model=None):
    data = base64.b64encode(picture_bytes).decode()
    if provider == "gemini":
        return ("/v1beta/models/%s:generateContent" % (model or "gemini-3.8-flash"),
                {"contents": [{"role": "user", "parts": [{"text": PROMPT},
                                                         {"inline_data": {"mime_type": "image/png", "data": data}}]}]},
                {"x-goog-api-key": KEYS["gemini"]})
    if provider == "openai":
        return ("/v1/chat/completions",
                {"model": model or "gpt-5", "messages": [{"role": "user", "content": [
                    {"type": "text", "text": PROMPT},
                    {"type": "image_url", "image_url": {"url": "data:image/png;base64," + data, "detail": "high"}}]}]},
                {"Authorization": "Bearer " + KEYS["openai"]})
    return ("/v1/messages",
            {"model": model or "claude-sonnet-5-5", "max_tokens": 16000, "messages": [{"role": "user", "content": [
                {"type": "text", "text": PROMPT},
                {"type": "image", "source": {"type": "base64", "media_type": "image/png", "data": data}}]}]},
            {"x-api-key": KEYS["anthropic"], "anthropic-version": "2023-06-01"})


def answer_text(provider, answer):
    if provider == "gemini":
        return "".join(p["text"] for p in answer["candidates"][0]["content"]["parts"])
    if provider == "openai":
        return answer["choices"][0]["message"]["content"]
    return "".join(b["text"] for b in answer["content"])


def tiny_pdf(pages):
    """A PDF whose pages show the given lines, each page's content compressed."""
    import zlib
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for lines in pages:
        ops = "BT /F1 12 Tf " + " ".join("50 %d Td (%s) Tj" % (700 - 20 * i, line.replace("(", "\\(").replace(")", "\\)"))
                                         for i, line in enumerate(lines)) + " ET"
        body = zlib.compress(ops.encode("latin-1"))
        objects.append(("<< /Length %d /Filter /FlateDecode >>" % len(body), body))
        objects.append("<< /Type /Page /Parent 2 0 R /Contents %d 0 R >>" % len(objects))
        kids.append(len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % k for k in kids), len(kids))
    out = b"%PDF-1.4\n"
    for n, obj in enumerate(objects, start=1):
        out += b"%d 0 obj\n" % n
        out += (obj[0].encode() + b"\nstream\n" + obj[1] + b"\nendstream") if isinstance(obj, tuple) else obj.encode()
        out += b"\nendobj\n"
    return out + b"trailer\n<< /Root 1 0 R /Size %d >>\n%%%%EOF\n" % (len(objects) + 1)


def document_request(provider, pdf, prompt):
    data = base64.b64encode(pdf).decode()
    if provider == "gemini":
        return ("/v1beta/models/gemini-3.8-flash:generateContent",
                {"contents": [{"role": "user", "parts": [{"inline_data": {"mime_type": "application/pdf", "data": data}},
                                                         {"text": prompt}]}]},
                {"x-goog-api-key": KEYS["gemini"]})
    if provider == "openai":
        return ("/v1/chat/completions",
                {"model": "gpt-5", "messages": [{"role": "user", "content": [
                    {"type": "file", "file": {"filename": "p.pdf", "file_data": "data:application/pdf;base64," + data}},
                    {"type": "text", "text": prompt}]}]},
                {"Authorization": "Bearer " + KEYS["openai"]})
    return ("/v1/messages",
            {"model": "claude-sonnet-5-5", "max_tokens": 16000, "messages": [{"role": "user", "content": [
                {"type": "document", "source": {"type": "base64", "media_type": "application/pdf", "data": data}},
                {"type": "text", "text": prompt}]}]},
            {"x-api-key": KEYS["anthropic"], "anthropic-version": "2023-06-01"})


def unfenced(text):
    return text[len("```json\n"):-len("\n```")] if text.startswith("```json\n") else text


class StandinProcess:
    def __init__(self, *args):
        self.process = subprocess.Popen([sys.executable, STANDIN, *args], stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())
        self.addresses = self.control("addresses")

    def control(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%d/__standin/%s" % (self.port, path),
                                                           data=data)) as res:
            return json.load(res)

    def post(self, provider, path, body, headers):
        host = self.addresses[provider][len("http://"):]
        conn = http.client.HTTPConnection(host, timeout=30)
        conn.request("POST", path, json.dumps(body), {**headers, "content-type": "application/json"})
        try:
            res = conn.getresponse()
            return res.status, dict(res.getheaders()), res.read()
        finally:
            conn.close()

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()


class OverTheWire(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.standin = StandinProcess()
        picture, cls.truth = synthetic_cells.picture(25, 640, 480, seed=8)
        cls.png = encoded(picture)

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()

    def setUp(self):
        self.standin.control("reset", {})

    def test_each_provider_answers_in_its_form_and_counts(self):
        for provider in ("gemini", "openai", "anthropic"):
            with self.subTest(provider):
                status, headers, raw = self.standin.post(provider, *generation_request(provider, self.png))
                self.assertEqual(status, 200)
                # UTF-8 as the providers send it, not \\u escapes.
                self.assertIn("Célula viva".encode(), raw)
                text = answer_text(provider, json.loads(raw))
                if provider == "anthropic":
                    self.assertIn("request-id", headers)
                    self.assertTrue(text.startswith("```json\n") and text.endswith("\n```"))
                    text = text[len("```json\n"):-len("\n```")]
                detections = json.loads(text)["detections"]
                self.assertEqual(len(detections), self.truth["count"])
                self.assertEqual({d["label"] for d in detections}, {"Célula viva"})
        self.assertEqual([e["provider"] for e in self.standin.control("log")], ["gemini", "openai", "anthropic"])

    def test_documents_are_read_page_by_page_in_each_providers_form(self):
        pdf = tiny_pdf([
            ["Trypan blue viability", "Smith J, Chen A, Ruiz M", "Cytometry 2020"],
            ["Dead cells are stained blue by trypan.", "Viable cells have a clear cytoplasm."],
            ["Exclude cells cut by the image border."],
        ])
        for provider in ("gemini", "openai", "anthropic"):
            with self.subTest(provider):
                status, _, raw = self.standin.post(provider, *document_request(provider, pdf, "Leé el documento adjunto"))
                self.assertEqual(status, 200)
                reading = json.loads(unfenced(answer_text(provider, json.loads(raw))))
                self.assertEqual((reading["title"], reading["authors"], reading["year"], reading["journal"]),
                                 ("Trypan blue viability", ["Smith J", "Chen A", "Ruiz M"], 2020, "Cytometry"))
                self.assertEqual([(i["kind"], i["labelName"], i["evidence"]) for i in reading["items"]], [
                    ("label", "Dead", [{"page": 2, "quote": "Dead cells are stained blue by trypan."}]),
                    ("label", "Viable", [{"page": 2, "quote": "Viable cells have a clear cytoplasm."}]),
                    ("exclusion", None, [{"page": 3, "quote": "Exclude cells cut by the image border."}]),
                ])
        question = "Extraé del documento adjunto únicamente lo que responde a este pedido: «%s»."
        _, _, raw = self.standin.post("gemini", *document_request("gemini", pdf, question % "border"))
        self.assertEqual([i["evidence"][0]["page"] for i in json.loads(answer_text("gemini", json.loads(raw)))["items"]], [3])
        _, _, raw = self.standin.post("gemini", *document_request("gemini", pdf, question % "apoptosis"))
        self.assertEqual(json.loads(answer_text("gemini", json.loads(raw))), {"notFound": True, "items": []})
        proposal = ("x\nDatos de la bibliografía (cada uno con su fuente entre corchetes):\n"
                    "[Smith et al. 2020, p. 2] (Categorías de células · Muerta) Dead: Núcleo azul\n"
                    "[Smith et al. 2020, p. 1] (Tinciones y marcadores) Azul: Tripán\n\nReglas:")
        path, body, headers = document_request("gemini", pdf, proposal)
        body["contents"][0]["parts"] = [{"text": proposal}]
        _, _, raw = self.standin.post("gemini", path, body, headers)
        self.assertEqual(json.loads(answer_text("gemini", json.loads(raw))), {
            "about": "Tripán [Smith et al. 2020, p. 1]", "rules": "- Núcleo azul [Smith et al. 2020, p. 2]",
            "labels": [{"name": "Muerta", "description": "Núcleo azul [Smith et al. 2020, p. 2]"}], "newLabels": []})

    def test_errors_in_each_providers_documented_shape(self):
        cases = [
            ("gemini", 503, {"error": {"code": 503, "message": "The model is overloaded. Please try again later.",
                                       "status": "UNAVAILABLE"}}),
            ("openai", 429, {"error": {"message": "Rate limit reached for requests. Please try again in 1s.",
                                       "type": "requests", "param": None, "code": "rate_limit_exceeded"}}),
            ("anthropic", 529, {"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}}),
        ]
        for provider, status, expected in cases:
            with self.subTest(provider):
                self.standin.control("script", {"provider": provider, "responses": [
                    {"status": status, "headers": {"retry-after": "3"}, "error": True}]})
                got, headers, raw = self.standin.post(provider, *generation_request(provider, self.png))
                self.assertEqual(got, status)
                self.assertEqual(headers["retry-after"], "3")
                body = json.loads(raw)
                if provider == "anthropic":
                    self.assertEqual(body.pop("request_id"), headers["request-id"])
                self.assertEqual(body, expected)

    def test_scripted_answers_cut_and_blocked(self):
        for provider, finish in (("gemini", "MAX_TOKENS"), ("openai", "length"), ("anthropic", "max_tokens")):
            with self.subTest(provider):
                self.standin.control("script", {"provider": provider, "responses": [{"truncate": True}]})
                _, _, raw = self.standin.post(provider, *generation_request(provider, self.png))
                answer = json.loads(raw)
                reason = (answer.get("stop_reason") or answer.get("candidates", [{}])[0].get("finishReason")
                          or answer.get("choices", [{}])[0].get("finish_reason"))
                self.assertEqual(reason, finish)
        self.standin.control("script", {"provider": "gemini", "responses": [{"blocked": "SAFETY"}, {"cut": True}]})
        _, _, raw = self.standin.post("gemini", *generation_request("gemini", self.png))
        blocked = json.loads(raw)
        self.assertEqual(blocked["promptFeedback"], {"blockReason": "SAFETY"})
        self.assertNotIn("candidates", blocked)
        with self.assertRaises(http.client.IncompleteRead):
            self.standin.post("gemini", *generation_request("gemini", self.png))

    def test_pictures_it_cannot_read_are_refused(self):
        path, body, headers = generation_request("anthropic", b"not a picture")
        status, _, raw = self.standin.post("anthropic", path, body, headers)
        self.assertEqual(status, 400)
        self.assertEqual(json.loads(raw)["error"]["type"], "invalid_request_error")


def wait_until(condition, what):
    # A guard against hanging, not a speed limit.
    for _ in range(600):
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("never happened: " + what)


class Lifetime(unittest.TestCase):
    def test_requests_in_flight_are_counted(self):
        standin = StandinProcess()
        try:
            standin.control("script", {"provider": "openai", "responses": [{"hang": True}, {"hang": True}]})
            for _ in range(2):
                args = generation_request("openai", b"")
                threading.Thread(target=lambda: self.swallow(standin.post, "openai", *args), daemon=True).start()
            wait_until(lambda: standin.control("stats")["inFlight"] == 2, "two requests in flight")
            self.assertEqual(standin.control("stats")["maxInFlight"], 2)
        finally:
            standin.stop()

    def test_held_answers_wait_for_their_gate(self):
        standin = StandinProcess()
        try:
            standin.control("script", {"provider": "gemini", "responses": [{"holdUntil": "g", "answer": True}]})
            answers = []
            args = generation_request("gemini", encoded(synthetic_cells.picture(3, 320, 240, seed=1)[0]))
            held = threading.Thread(target=lambda: answers.append(standin.post("gemini", *args)[0]), daemon=True)
            held.start()
            wait_until(lambda: standin.control("stats")["inFlight"] == 1, "the request held")
            # Not held: the gate belongs to the scripted step only.
            self.assertEqual(standin.post("gemini", *args)[0], 200)
            self.assertEqual(answers, [])
            standin.control("open", {"name": "g"})
            held.join(30)
            self.assertEqual(answers, [200])
        finally:
            standin.stop()

    @staticmethod
    def swallow(call, *args):
        try:
            call(*args)
        except OSError:
            pass

    def test_ends_with_the_process_that_started_it(self):
        parent = subprocess.Popen([sys.executable, "-c",
                                   "import subprocess, sys, time\n"
                                   "p = subprocess.Popen([sys.executable, %r], stdout=subprocess.PIPE, text=True)\n"
                                   "p.stdout.readline()\n"
                                   "print(p.pid, flush=True)\n"
                                   "time.sleep(600)\n" % STANDIN], stdout=subprocess.PIPE, text=True)
        child = int(parent.stdout.readline())
        os.kill(parent.pid, signal.SIGKILL)
        parent.wait()
        parent.stdout.close()

        def gone():
            try:
                os.kill(child, 0)
            except ProcessLookupError:
                return True
            # A zombie has ended too; its reaper is init.
            with open("/proc/%d/stat" % child) as f:
                return f.read().split(") ")[1].startswith("Z")
        wait_until(gone, "the stand-in ends after its parent")


if __name__ == "__main__":
    unittest.main()
