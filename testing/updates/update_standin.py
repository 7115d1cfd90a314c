#!/usr/bin/env python3
"""Stand-in for the update server.

One HTTP server on 127.0.0.1 that publishes a release description at
/updates/latest.json and the release's package, signed while the stand-in runs
with Debian's `minisign` and key pairs it makes at start-up and keeps in
memory (a key file exists only in a private temporary folder while minisign
runs; no secret key is ever stored in the tree). It can serve the answers an updater must refuse: tampered packages and
signatures, versions that do not match, oversized descriptions, slow and cut
answers. Python 3 standard library and the `minisign` program.

    python3 testing/updates/update_standin.py [--port 0] [--log FILE]

The first line on standard output is the port number. A test build points
VIRETA_TEST_UPDATE_ENDPOINT at http://127.0.0.1:<port>/updates/latest.json and
VIRETA_TEST_UPDATE_PUBKEY at the "publicKey" of /__standin/key.

Update-server paths:
  GET /updates/latest.json   the release description {"version", "notes", "pub_date",
                             "platforms": {"linux-x86_64": {"url", "signature"}}}, where
                             "signature" is base64 of the minisign signature file;
                             204 while no release is published
  GET /packages/<name>       the package's bytes

Control paths (never logged): log, reset and script as every stand-in has
(testing/standin_base.py; reset also unpublishes the release), and
  GET  /__standin/key        {"publicKey", "otherPublicKey", "keyId"}: base64 of the
                             two .pub files, and the key id as minisign prints it
  POST /__standin/release    publishes a release; answers {"ok", "url", "signature"}:
      "version"              the description's version
      "package" | "packageText"  the package: base64 bytes, or a text
      "notes"?, "pubDate"?   as published ("notes": null leaves the field out)
      "platform"?            the platform key (default "linux-x86_64")
      "legacy"?              sign with minisign -l (the "Ed" form) instead of "ED"
      "trustedComment"?      default "version:<version>"
      "signWith"?            "other": the second key signs
      "tamper"?              after signing: "package" flips one served byte,
                             "comment" edits the trusted comment, "keyId" changes
                             the key id, "truncate" cuts the signature field,
                             "base64" breaks its base64, "lines" drops a line
      "chunked"?             the package without Content-Length
      "dripMs"?              a pause before each 16 KiB piece of the package
      "oversize"?            pads the description beyond 1 MiB
      "size"?                the package's size to publish in its platform entry
                             (true: the signed package's real length)
      "padBytes"?            zero bytes served after the signed package, made while
                             sent (an oversized package, never held in memory)
      "url"?                 the package address to publish instead of our own
"""

import base64
import json
import os
import subprocess
import sys
import tempfile

# The shared plumbing sits one folder up; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import standin_base  # noqa: E402

DEFAULT_PLATFORM = "linux-x86_64"
PIECE = 16 * 1024


def b64(data):
    return base64.b64encode(data).decode()


class KeyPair:
    """A minisign key pair made with `minisign -G -W` (no password). The files
    live only while minisign needs them; the pair stays in memory."""

    def __init__(self):
        with tempfile.TemporaryDirectory(prefix="vireta-update-key-") as folder:
            public, secret = os.path.join(folder, "k.pub"), os.path.join(folder, "k.key")
            subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret],
                           check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            with open(public, "rb") as f:
                self.public_text = f.read()
            with open(secret, "rb") as f:
                self.secret_text = f.read()

    def key_id(self):
        # "untrusted comment: minisign public key <ID>"
        return self.public_text.split(b"\n", 1)[0].split()[-1].decode()

    def sign(self, data, trusted_comment, legacy):
        """The signature file's text for `data`."""
        with tempfile.TemporaryDirectory(prefix="vireta-update-sign-") as folder:
            secret, message = os.path.join(folder, "k.key"), os.path.join(folder, "message")
            signature = message + ".minisig"
            with open(os.open(secret, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as f:
                f.write(self.secret_text)
            with open(message, "wb") as f:
                f.write(data)
            command = ["minisign", "-S", "-s", secret, "-m", message, "-x", signature, "-t", trusted_comment]
            if legacy:
                command.append("-l")
            subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            with open(signature, "rb") as f:
                return f.read()


def tamper_signature(text, how):
    """The signature file (bytes) changed after signing; returns the JSON field."""
    lines = text.decode().split("\n")
    if how == "comment":
        lines[2] = lines[2] + " (editado)"
    elif how == "keyId":
        raw = bytearray(base64.b64decode(lines[1]))
        raw[2] ^= 0xFF
        lines[1] = b64(bytes(raw))
    elif how == "lines":
        del lines[0]
    field = b64("\n".join(lines).encode())
    if how == "truncate":
        field = field[: len(field) // 2]
    elif how == "base64":
        field = "*" + field[1:]
    return field


class State(standin_base.State):
    def __init__(self):
        self.key = KeyPair()
        self.other = KeyPair()
        super().__init__()

    def reset_peer(self):
        self.release = None  # (description bytes, package name)
        self.packages = {}  # name -> {"data", "chunked", "dripMs"}


def publish(state, data, base):
    """Signs and publishes a release from the control call's fields."""
    if "package" in data:
        package = base64.b64decode(data["package"])
    else:
        package = data.get("packageText", "").encode()
    version = data["version"]
    comment = data.get("trustedComment", "version:" + version)
    key = state.other if data.get("signWith") == "other" else state.key
    signature_text = key.sign(package, comment, data.get("legacy", False))
    how = data.get("tamper")
    signature = tamper_signature(signature_text, how) if how else b64(signature_text)
    served = bytearray(package)
    if how == "package" and served:
        served[len(served) // 2] ^= 0x01
    name = "vireta-" + version
    url = data.get("url", base + "/packages/" + name)
    description = {"version": version, "pub_date": data.get("pubDate", "2026-12-01T12:00:00Z"),
                   "platforms": {data.get("platform", DEFAULT_PLATFORM): {"url": url, "signature": signature}}}
    notes = data.get("notes", "Correcciones y mejoras.")
    if notes is not None:
        description["notes"] = notes
    size = data.get("size")
    if size is not None:
        description["platforms"][data.get("platform", DEFAULT_PLATFORM)]["size"] = len(package) if size is True else size
    if data.get("oversize"):
        description["padding"] = "x" * (1 << 20)
    with state.lock:
        state.packages[name] = {"data": bytes(served), "chunked": data.get("chunked", False),
                                "dripMs": data.get("dripMs", 0), "padBytes": int(data.get("padBytes", 0))}
        state.release = json.dumps(description).encode()
    return {"ok": True, "url": url, "signature": signature}


class Handler(standin_base.Handler):
    methods = ("GET", "POST")

    def answer(self, method, url, body):
        st = self.state
        if method == "GET" and url.path == "/updates/latest.json":
            with st.lock:
                release = st.release
            if release is None:
                return self.send(204, raw=b"")
            return self.send(200, raw=release)
        if method == "GET" and url.path.startswith("/packages/"):
            with st.lock:
                package = st.packages.get(url.path[len("/packages/"):])
            if package is None:
                return self.send(404, {"error": "not found"})
            return self.send_package(package)
        self.send(404, {"error": "not found"})

    def send_package(self, package):
        data, chunked, drip, pad = package["data"], package["chunked"], package["dripMs"] / 1000.0, package["padBytes"]
        # One package per connection: a client that stopped reading mid-package resets it.
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(data) + pad))
        self.end_headers()
        zeros = memoryview(bytes(PIECE))

        def pieces():
            for start in range(0, len(data), PIECE):
                yield data[start:start + PIECE]
            for start in range(0, pad, PIECE):
                yield zeros[:min(PIECE, pad - start)]

        try:
            for piece in pieces():
                if drip and self.state.stop.wait(drip):
                    return
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(piece))
                    self.wfile.write(piece)
                    self.wfile.write(b"\r\n")
                else:
                    self.wfile.write(piece)
                self.wfile.flush()
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading: what a capped download does

    def control(self, method, path, body):
        st = self.state
        if method == "GET" and path == "/__standin/key":
            return self.send(200, {"publicKey": b64(st.key.public_text), "otherPublicKey": b64(st.other.public_text),
                                   "keyId": st.key.key_id()})
        if method == "POST" and path == "/__standin/release":
            try:
                data = json.loads(body)
                base = "http://%s:%d" % self.server.server_address[:2]
                return self.send(200, publish(st, data, base))
            except (ValueError, KeyError, subprocess.CalledProcessError) as e:
                return self.send(400, {"error": str(e)})
        return super().control(method, path, body)


def main():
    args = standin_base.argument_parser("Update server stand-in").parse_args()
    standin_base.serve(Handler, State(), args.port, args.log)


if __name__ == "__main__":
    main()
