#!/usr/bin/env python3
"""Stand-in for the laboratory account server.

One HTTP server on 127.0.0.1 that keeps accounts in memory and answers the
server's JSON paths with its own bodies and its error body
{"error": {"code", "message"}}, logs every request, and plays scripted
failures. Python 3 standard library only.

    python3 testing/account/account_standin.py [--port 0] [--log FILE]
        [--access-ttl SECONDS]

The first line on standard output is the port number; the tests point the
account server address at http://127.0.0.1:<port>.

Server paths:
  GET  /health                   {"ok": true}
  POST /v1/auth/register         {name, email, password}        -> AuthResponse
  POST /v1/auth/login            {email, password}              -> AuthResponse
  POST /v1/auth/google           {idToken}                      -> AuthResponse
                                 (the ID token's payload must carry "email"; the
                                 Google stand-in's tokens qualify)
  POST /v1/auth/refresh          {refreshToken}                 -> AuthResponse (rotated)
  POST /v1/auth/password/forgot  {email}                        -> {"message"}
  POST /v1/auth/logout           {refreshToken}                 -> {"ok": true}
  POST /v1/me/password           bearer; {currentPassword?, newPassword} -> AuthResponse
  GET  /v1/me                    bearer                         -> {"user"}
AuthResponse: {"accessToken", "refreshToken", "user": {"id", "email", "name",
"picture"?, "hasPassword"}}. 401 means wrong credentials or a bad token.

Control paths (never logged):
  GET  /__standin/log          every logged request, oldest first:
                               {"method", "path", "headers": [[name, value]...],
                                "body", "bodyBytes"}
  POST /__standin/reset        empties the log, the scripts, the accounts and tokens
  POST /__standin/script       {"method"?, "path"?, "pathPrefix"?, "responses": [step...]}
                               steps are used one per matching request, in order:
                               {"status", "headers"?, "body"? (JSON), "bodyText"? (raw),
                                "bodyBase64"? (raw bytes), "delayMs"? (before the head),
                                "cut"? (announce the whole body, send half, close),
                                "hang"? (never answer), "close"? (close without answering),
                                "redirect"? (302 to this address)}
  POST /__standin/expire       every access token issued so far stops working
"""

import argparse
import base64
import hashlib
import json
import os
import secrets
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


def error_body(code, message):
    return {"error": {"code": code, "message": message}}


class State:
    def __init__(self, access_ttl):
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.access_ttl = access_ttl
        self.log_file = None
        self.reset()

    def reset(self):
        with self.lock:
            self.log = []
            self.scripts = []
            self.users = {}      # email -> user record
            self.access = {}     # access token -> (email, expiry)
            self.refresh = {}    # refresh token -> email

    def record(self, entry):
        with self.lock:
            self.log.append(entry)
            if self.log_file:
                self.log_file.write(json.dumps(entry) + "\n")
                self.log_file.flush()

    def next_step(self, method, path):
        with self.lock:
            for script in self.scripts:
                if script.get("method") and script["method"] != method:
                    continue
                if "path" in script and script["path"] != path:
                    continue
                if "pathPrefix" in script and not path.startswith(script["pathPrefix"]):
                    continue
                if script["responses"]:
                    return script["responses"].pop(0)
        return None

    # ---- accounts (call with the lock held) ---------------------------------

    @staticmethod
    def hash_password(password, salt):
        return hashlib.pbkdf2_hmac("sha256", password.encode(), salt, 1000).hex()

    def set_password(self, user, password):
        user["salt"] = secrets.token_bytes(16)
        user["hash"] = self.hash_password(password, user["salt"])

    def issue(self, email):
        access = "acc_" + secrets.token_urlsafe(24)
        refresh = "ref_" + secrets.token_urlsafe(32)
        self.access[access] = (email, time.time() + self.access_ttl)
        self.refresh[refresh] = email
        user = self.users[email]
        public = {"id": user["id"], "email": email, "name": user["name"], "hasPassword": "hash" in user}
        if user.get("picture"):
            public["picture"] = user["picture"]
        return {"accessToken": access, "refreshToken": refresh, "user": public}


def normal_email(value):
    return value.strip().lower() if isinstance(value, str) else ""


def jwt_payload(token):
    try:
        part = token.split(".")[1]
        part += "=" * (-len(part) % 4)
        return json.loads(base64.urlsafe_b64decode(part))
    except (IndexError, ValueError, AttributeError):
        return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "account-standin"

    def log_message(self, fmt, *args):  # the request log is the record
        pass

    @property
    def state(self):
        return self.server.state

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send(self, status, payload=None, headers=None, raw=None):
        data = raw if raw is not None else (b"" if payload is None else json.dumps(payload, ensure_ascii=False).encode())
        self.send_response(status)
        has_type = False
        for name, value in (headers or {}).items():
            has_type = has_type or name.lower() == "content-type"
            self.send_header(name, value)
        if not has_type:
            self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def fail(self, status, code, message):
        self.send(status, error_body(code, message))

    def play(self, step):
        delay = step.get("delayMs", 0) / 1000.0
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
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(max(len(data), 2) * 2))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.send(status, headers=step.get("headers"), raw=data)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")

    def do_DELETE(self):
        self.handle_any("DELETE")

    def handle_any(self, method):
        url = urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/__standin/"):
            return self.control(method, url.path, body)
        self.state.record({
            "method": method,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "bodyBytes": len(body),
            "time": time.time(),
        })
        step = self.state.next_step(method, url.path)
        if step is not None:
            return self.play(step)
        try:
            data = json.loads(body) if body else {}
        except ValueError:
            return self.fail(400, "BAD_JSON", "El cuerpo no es JSON válido")
        if not isinstance(data, dict):
            return self.fail(400, "BAD_JSON", "El cuerpo tiene que ser un objeto JSON")

        routes = {
            ("GET", "/health"): lambda: self.send(200, {"ok": True}),
            ("POST", "/v1/auth/register"): lambda: self.register(data),
            ("POST", "/v1/auth/login"): lambda: self.login(data),
            ("POST", "/v1/auth/google"): lambda: self.google(data),
            ("POST", "/v1/auth/refresh"): lambda: self.refresh(data),
            ("POST", "/v1/auth/password/forgot"): lambda: self.forgot(data),
            ("POST", "/v1/auth/logout"): lambda: self.logout(data),
            ("POST", "/v1/me/password"): lambda: self.change_password(data),
            ("GET", "/v1/me"): lambda: self.me(),
        }
        route = routes.get((method, url.path))
        if route:
            return route()
        if any(path == url.path for _, path in routes):
            return self.fail(405, "METHOD_NOT_ALLOWED", "Método no permitido: %s" % method)
        self.fail(404, "NOT_FOUND", "No existe %s" % url.path)

    def control(self, method, path, body):
        st = self.state
        if path == "/__standin/log" and method == "GET":
            with st.lock:
                return self.send(200, list(st.log))
        if path == "/__standin/reset" and method == "POST":
            st.reset()
            return self.send(200, {"ok": True})
        if path == "/__standin/script" and method == "POST":
            try:
                data = json.loads(body or b"{}")
            except ValueError:
                return self.send(400, {"error": "bad json"})
            with st.lock:
                st.scripts.append(data)
            return self.send(200, {"ok": True})
        if path == "/__standin/expire" and method == "POST":
            with st.lock:
                st.access.clear()
            return self.send(200, {"ok": True})
        self.send(404, {"error": "unknown control path"})

    # ---- accounts ------------------------------------------------------------

    def bearer_email(self):
        auth = self.headers.get("Authorization") or ""
        if not auth.startswith("Bearer "):
            return None
        entry = self.state.access.get(auth[len("Bearer "):])
        if not entry or entry[1] < time.time():
            return None
        return entry[0]

    def register(self, data):
        email = normal_email(data.get("email"))
        name = (data.get("name") or "").strip() if isinstance(data.get("name"), str) else ""
        password = data.get("password")
        if not email or "@" not in email or not name:
            return self.fail(400, "VALIDATION", "Faltan el nombre o el email")
        if not isinstance(password, str) or len(password) < 8:
            return self.fail(400, "WEAK_PASSWORD", "La contraseña tiene que tener al menos 8 caracteres")
        with self.state.lock:
            if email in self.state.users:
                return self.fail(409, "EMAIL_TAKEN", "Ya existe una cuenta con ese email")
            user = {"id": "usr_" + secrets.token_hex(8), "name": name}
            self.state.set_password(user, password)
            self.state.users[email] = user
            answer = self.state.issue(email)
        self.send(201, answer)

    def login(self, data):
        email = normal_email(data.get("email"))
        password = data.get("password")
        with self.state.lock:
            user = self.state.users.get(email)
            ok = (user is not None and "hash" in user and isinstance(password, str)
                  and self.state.hash_password(password, user["salt"]) == user["hash"])
            answer = self.state.issue(email) if ok else None
        if not ok:
            return self.fail(401, "INVALID_CREDENTIALS", "Email o contraseña incorrectos")
        self.send(200, answer)

    def google(self, data):
        claims = jwt_payload(data.get("idToken"))
        email = normal_email(claims.get("email")) if isinstance(claims, dict) else ""
        if not email:
            return self.fail(401, "INVALID_GOOGLE_TOKEN", "El token de Google no es válido")
        with self.state.lock:
            user = self.state.users.setdefault(email, {"id": "usr_" + secrets.token_hex(8),
                                                       "name": claims.get("name") or email})
            if claims.get("picture"):
                user["picture"] = claims["picture"]
            answer = self.state.issue(email)
        self.send(200, answer)

    def refresh(self, data):
        token = data.get("refreshToken")
        with self.state.lock:
            email = self.state.refresh.pop(token, None) if isinstance(token, str) else None
            answer = self.state.issue(email) if email in self.state.users else None
        if answer is None:
            return self.fail(401, "INVALID_REFRESH", "La sesión expiró")
        self.send(200, answer)

    def forgot(self, data):
        if not normal_email(data.get("email")):
            return self.fail(400, "VALIDATION", "Falta el email")
        self.send(200, {"message": "Si hay una cuenta con ese email, te enviamos un enlace."})

    def logout(self, data):
        token = data.get("refreshToken")
        with self.state.lock:
            if isinstance(token, str):
                self.state.refresh.pop(token, None)
        self.send(200, {"ok": True})

    def change_password(self, data):
        with self.state.lock:
            email = self.bearer_email()
            user = self.state.users.get(email) if email else None
            if user is None:
                return self.fail(401, "UNAUTHORIZED", "Token inválido o vencido")
            new = data.get("newPassword")
            if not isinstance(new, str) or len(new) < 8:
                return self.fail(400, "WEAK_PASSWORD", "La contraseña tiene que tener al menos 8 caracteres")
            if "hash" in user:
                current = data.get("currentPassword")
                if not isinstance(current, str) or self.state.hash_password(current, user["salt"]) != user["hash"]:
                    return self.fail(400, "WRONG_PASSWORD", "La contraseña actual no es correcta")
            self.state.set_password(user, new)
            answer = self.state.issue(email)
        self.send(200, answer)

    def me(self):
        with self.state.lock:
            email = self.bearer_email()
            answer = self.state.issue(email)["user"] if email in self.state.users else None
        if answer is None:
            return self.fail(401, "UNAUTHORIZED", "Token inválido o vencido")
        self.send(200, {"user": answer})


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def exit_with_parent():
    """A test that dies without stopping its stand-in must not leave it running."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Account server stand-in")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log", help="also append every request as one JSON line to this file")
    parser.add_argument("--access-ttl", type=float, default=900.0, help="seconds an access token lasts")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.access_ttl)
    if args.log:
        server.state.log_file = open(args.log, "a", encoding="utf-8")
    threading.Thread(target=exit_with_parent, daemon=True).start()
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.state.stop.set()
        server.server_close()


if __name__ == "__main__":
    main()
