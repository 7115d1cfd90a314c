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

Control paths (never logged): log, reset and script as every stand-in has
(testing/standin_base.py; each logged request also carries "bodyBytes", and
reset also forgets the accounts and tokens), and
  POST /__standin/expire       every access token issued so far stops working
"""

import base64
import hashlib
import json
import os
import secrets
import sys
import time

# The shared plumbing sits one folder up; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import standin_base  # noqa: E402


def error_body(code, message):
    return {"error": {"code": code, "message": message}}


class State(standin_base.State):
    def __init__(self, access_ttl):
        self.access_ttl = access_ttl
        super().__init__()

    def reset_peer(self):
        self.users = {}      # email -> user record
        self.access = {}     # access token -> (email, expiry)
        self.refresh = {}    # refresh token -> email

    def expire(self, data):
        self.access.clear()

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


class Handler(standin_base.Handler):
    server_version = "account-standin"
    controls = {"/__standin/expire": State.expire}

    def fail(self, status, code, message):
        self.send(status, error_body(code, message))

    def log_fields(self, body):
        # The text form loses bytes that are not UTF-8; the count shows them.
        return {"bodyBytes": len(body)}

    def answer(self, method, url, body):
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


def main():
    parser = standin_base.argument_parser("Account server stand-in")
    parser.add_argument("--access-ttl", type=float, default=900.0, help="seconds an access token lasts")
    args = parser.parse_args()

    standin_base.serve(Handler, State(args.access_ttl), args.port, args.log)


if __name__ == "__main__":
    main()
