"""What every HTTP stand-in under testing/ shares. Python 3 standard library only.

A stand-in is one HTTP server on 127.0.0.1 that prints its port as the first
line on standard output, logs every request it answers, plays scripted steps
before its own answers, and takes control calls on /__standin/ paths that are
never logged. A stand-in keeps only what is particular to its peer: the paths,
the checks and the bodies.

Control paths every stand-in has:
  GET  /__standin/log          every logged request, oldest first:
                               {"method", "path", "headers": [[name, value]...], "body", "time",
                                "headTime", "answeredTime"} (times in seconds since the
                               epoch: head read, body read, answer written)
  POST /__standin/reset        empties the log and the scripts; the stand-in's own state
                               goes back to how it started
  POST /__standin/script       {"method"?, "path"?, "pathPrefix"?, "responses": [step...]}
                               steps are used one per matching request, in order:
                               {"status", "headers"?, "body"? (JSON), "bodyText"? (raw),
                                "bodyBase64"? (raw bytes), "delayMs"? (before the head),
                                "cut"? (announce the whole body, send half, close),
                                "hang"? (never answer), "close"? (close without answering),
                                "redirect"? (302 to this address),
                                "holdUntil"? (a gate's name: no answer until the gate opens)}
  POST /__standin/open         {"name"}: opens that gate; held requests go on, later ones are
                               not held (reset closes every gate again, letting go what it held)

A stand-in adds its own POST control paths through Handler.controls.
"""

import argparse
import base64
import json
import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

CONTROL_PREFIX = "/__standin/"
JSON_TYPE = "application/json; charset=utf-8"


class State:
    """The request log and the scripts. A stand-in's subclass sets what its
    reset_peer() reads before calling State.__init__, which resets once."""

    def __init__(self):
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.log_file = None
        self.reset()

    def reset(self):
        with self.lock:
            self.log = []
            self.scripts = []
            # A request still held is let go, not left waiting on a gate no one can open.
            for gate in getattr(self, "gates", {}).values():
                gate.set()
            self.gates = {}
            self.reset_peer()

    def gate(self, name):
        with self.lock:
            return self.gates.setdefault(name, threading.Event())

    def reset_peer(self):
        """The stand-in's own state back to its start (the lock is held)."""

    def record(self, entry):
        with self.lock:
            self.log.append(entry)
            if self.log_file:
                self.log_file.write(json.dumps(entry) + "\n")
                self.log_file.flush()

    def next_step(self, method, path, fields=None):
        """The next step of the first matching script; a script may also name
        any of the fields the stand-in logs (fields), such as where it came in."""
        with self.lock:
            for script in self.scripts:
                if script.get("method") and script["method"] != method:
                    continue
                if any(key in script and script[key] != value for key, value in (fields or {}).items()):
                    continue
                if "path" in script and script["path"] != path:
                    continue
                if "pathPrefix" in script and not path.startswith(script["pathPrefix"]):
                    continue
                if script["responses"]:
                    return script["responses"].pop(0)
        return None


class Handler(BaseHTTPRequestHandler):
    """Logging, scripts and control paths; a subclass answers its peer's paths
    in answer(method, url, body)."""

    protocol_version = "HTTP/1.1"
    # The head and the body go out as two writes; with Nagle's algorithm the second waits
    # for the client's delayed acknowledgement (40 ms) on a connection kept open.
    disable_nagle_algorithm = True
    # The Server header each stand-in has always sent; tests may see it.
    server_version = "standin"
    # The HTTP methods the peer is asked with; any other gets the library's 501.
    methods = ("GET", "POST", "PUT", "DELETE")
    # Whether JSON answers escape non-ASCII text, as that stand-in's peer does or not.
    ensure_ascii = False
    # The stand-in's own POST control paths: path -> function(state, data),
    # called with the state's lock held; each answers {"ok": true}.
    controls = {}

    def __init_subclass__(cls, **kwargs):
        # BaseHTTPRequestHandler finds do_<METHOD> by name, so the methods a
        # stand-in lists become the only ones it answers.
        super().__init_subclass__(**kwargs)
        for method in cls.methods:
            setattr(cls, "do_" + method, lambda self, method=method: self.handle_any(method))

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):  # the request log is the record
        pass

    @property
    def state(self):
        return self.server.state

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, payload=None, headers=None, raw=None, content_type=None):
        """JSON (or raw bytes) with a Content-Length. The Content-Type is
        content_type if given, else a Content-Type among headers, else JSON."""
        if raw is not None:
            data = raw
        else:
            data = b"" if payload is None else json.dumps(payload, ensure_ascii=self.ensure_ascii).encode()
        self.send_response(status)
        has_type = False
        for name, value in (headers or {}).items():
            has_type = has_type or name.lower() == "content-type"
            self.send_header(name, value)
        if content_type or not has_type:
            self.send_header("Content-Type", content_type or JSON_TYPE)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def play(self, step):
        if "holdUntil" in step:
            gate = self.state.gate(step["holdUntil"])
            while not gate.wait(0.05):
                if self.state.stop.is_set():
                    return
        delay = step.get("delayMs", 0) / 1000.0
        # Stopping the server ends the wait, so a delayed or hung answer never
        # holds up the stand-in's exit.
        if delay and self.state.stop.wait(delay):
            return
        if step.get("hang"):
            self.state.stop.wait(600)
            self.close_connection = True
            return
        if step.get("close"):
            self.close_connection = True
            return
        if "redirect" in step:
            return self.send(step.get("status", 302), raw=b"", headers={"Location": step["redirect"]})
        if "bodyBase64" in step:
            data = base64.b64decode(step["bodyBase64"])
        elif "bodyText" in step:
            data = step["bodyText"].encode()
        elif "body" in step:
            data = json.dumps(step["body"]).encode()
        else:
            data = b""
        status = step.get("status", 200)
        if step.get("cut"):
            # Announcing more than is sent makes the client see a body cut short.
            self.send_response(status)
            for name, value in step.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(max(len(data), 2) * 2))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(status, headers=step.get("headers"), raw=data)

    def log_fields(self, body):
        """Fields a stand-in adds to each logged request."""
        return {}

    def handle_any(self, method):
        url = urlsplit(self.path)
        head_read = time.time()
        body = self.read_body()
        if url.path.startswith(CONTROL_PREFIX):
            return self.control(method, url.path, body)
        entry = {
            "method": method,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
        }
        fields = self.log_fields(body)
        entry.update(fields)
        entry["time"] = time.time()
        entry["headTime"] = head_read
        self.state.record(entry)
        step = self.state.next_step(method, url.path, fields)
        if step is not None:
            self.play(step)
        else:
            self.answer(method, url, body)
        with self.state.lock:  # the log may be being sent
            entry["answeredTime"] = time.time()

    def answer(self, method, url, body):
        """The peer's own answer to a request no script took."""
        raise NotImplementedError

    def control(self, method, path, body):
        try:
            data = json.loads(body) if body else {}
        except ValueError:
            return self.send(400, {"error": "bad json"})
        st = self.state
        if path == "/__standin/log" and method == "GET":
            with st.lock:
                return self.send(200, list(st.log))
        if path == "/__standin/reset" and method == "POST":
            st.reset()
            return self.send(200, {"ok": True})
        if path == "/__standin/script" and method == "POST":
            with st.lock:
                st.scripts.append(data)
            return self.send(200, {"ok": True})
        if path == "/__standin/open" and method == "POST":
            st.gate(data.get("name")).set()
            return self.send(200, {"ok": True})
        apply = self.controls.get(path) if method == "POST" else None
        if apply is not None:
            with st.lock:
                apply(st, data)
            return self.send(200, {"ok": True})
        self.send(404, {"error": "unknown control path"})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def argument_parser(description):
    """The options every stand-in takes; a stand-in adds its own."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", help="also append every request as one JSON line to this file")
    return parser


def exit_with_parent():
    """A test that dies without stopping its stand-in must not leave it running."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def serve(handler, state, port, log=None, watch_parent=True):
    """Listens on 127.0.0.1:port (0: any free port), prints the port, and
    answers until interrupted or, with watch_parent, until the parent goes."""
    server = Server(("127.0.0.1", port), handler)
    server.state = state
    if log:
        state.log_file = open(log, "a", encoding="utf-8")
    if watch_parent:
        threading.Thread(target=exit_with_parent, daemon=True).start()
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        state.stop.set()
        server.server_close()
