#!/usr/bin/env python3
"""Stand-in for Google's OAuth 2.0 and OpenID Connect endpoints.

One HTTP server on 127.0.0.1 with the three endpoints an installed
application's sign-in uses, checking what Google checks (client, redirect to a
loopback address, PKCE with S256, one use per code), logging every request and
playing scripted failures. Python 3 standard library only.

    python3 testing/google/google_standin.py [--port 0] [--log FILE]
        [--client ID=SECRET] (a client without a secret: ID=)

The first line on standard output is the port number. A test build points
VIRETA_TEST_GOOGLE_AUTH_BASE, VIRETA_TEST_GOOGLE_TOKEN_BASE and
VIRETA_TEST_GOOGLE_USERINFO_BASE at http://127.0.0.1:<port>. The default client
is "test-client.apps.googleusercontent.com" with the secret "test-client-secret";
"public-client.apps.googleusercontent.com" has no secret.

Google paths:
  GET  /o/oauth2/v2/auth   the consent page: the user "agrees" at once and the
                           answer is a 302 to redirect_uri with ?state=..&code=..
                           (or ?error=..&state=.. as scripted); a bad request
                           gets Google's 400 error page and no redirect
  POST /token              form: code, client_id, code_verifier, redirect_uri,
                           grant_type=authorization_code, client_secret?
                           -> {"access_token", "expires_in", "scope",
                               "token_type", "id_token"} or {"error", "error_description"}
  GET  /v1/userinfo        Authorization: Bearer <access token>
                           -> {"sub", "name", "given_name", "family_name",
                               "picture", "email", "email_verified"}

Control paths (never logged): log, reset and script as every stand-in has
(testing/standin_base.py; reset also brings back the default user and options), and
  POST /__standin/user       {"email"?, "name"?, "picture"?}: the signed-in user; a
                             null value leaves the field out of the user information
  POST /__standin/options    {"idToken": false} leaves id_token out of token answers
  POST /__standin/authorize  {"error"?, "state"?, "dropState"?}: how the next consent
                             comes back (one use each, in order)
"""

import base64
import hashlib
import json
import os
import secrets
import sys
import time
from urllib.parse import parse_qs, urlencode, urlsplit

# The shared plumbing sits one folder up; no bytecode is left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import standin_base  # noqa: E402

DEFAULT_CLIENTS = {
    "test-client.apps.googleusercontent.com": "test-client-secret",
    "public-client.apps.googleusercontent.com": "",  # no secret: any or none is accepted
}
DEFAULT_USER = {
    "sub": "104872233718491234567",
    "email": "ana.perez@gmail.com",
    "name": "Ana Pérez",
    "given_name": "Ana",
    "family_name": "Pérez",
    "picture": "https://lh3.googleusercontent.com/a/ACg8ocStandin=s96-c",
}
SCOPES = "openid https://www.googleapis.com/auth/userinfo.email https://www.googleapis.com/auth/userinfo.profile"


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class State(standin_base.State):
    def __init__(self, clients):
        self.clients = dict(clients)
        super().__init__()

    def reset_peer(self):
        self.user = dict(DEFAULT_USER)
        self.id_token = True
        self.consents = []   # scripted consent answers
        self.codes = {}      # code -> {client_id, redirect_uri, challenge}
        self.access = {}     # access token -> user snapshot

    def set_user(self, data):
        self.user.update(data)

    def set_options(self, data):
        self.id_token = bool(data.get("idToken", True))

    def add_consent(self, data):
        self.consents.append(data)


class Handler(standin_base.Handler):
    server_version = "google-standin"
    # Google's endpoints are only asked with these; others get the library's 501.
    methods = ("GET", "POST")
    controls = {
        "/__standin/user": State.set_user,
        "/__standin/options": State.set_options,
        "/__standin/authorize": State.add_consent,
    }

    def oauth_error(self, status, error, description):
        self.send(status, {"error": error, "error_description": description})

    def answer(self, method, url, body):
        if url.path == "/o/oauth2/v2/auth" and method == "GET":
            return self.consent(parse_qs(url.query, keep_blank_values=True))
        if url.path == "/token" and method == "POST":
            form = parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
            return self.token(form)
        if url.path == "/v1/userinfo" and method == "GET":
            return self.userinfo()
        self.send(404, raw=b"<!DOCTYPE html><title>Error 404 (Not Found)</title>", content_type="text/html; charset=UTF-8")

    # ---- the three endpoints ---------------------------------------------------

    def consent(self, query):
        one = lambda name: (query.get(name) or [None])[0]
        client_id, redirect = one("client_id"), one("redirect_uri")
        problem = None
        if client_id not in self.state.clients:
            problem = "invalid_client: The OAuth client was not found."
        elif not redirect or not redirect.startswith("http://127.0.0.1:") or "?" in redirect or "#" in redirect:
            problem = "redirect_uri_mismatch"
        elif one("response_type") != "code":
            problem = "unsupported_response_type"
        elif "openid" not in (one("scope") or "").split(" "):
            problem = "invalid_scope"
        elif one("code_challenge_method") != "S256" or len(one("code_challenge") or "") != 43:
            problem = "invalid_request: code_challenge"
        if problem:
            page = "<!DOCTYPE html><title>Error 400</title><p>Error 400: %s</p>" % problem
            return self.send(400, raw=page.encode(), content_type="text/html; charset=utf-8")

        with self.state.lock:
            scripted = self.state.consents.pop(0) if self.state.consents else {}
            code = "4/0Ad" + secrets.token_urlsafe(30)
            if "error" not in scripted:
                self.state.codes[code] = {"client_id": client_id, "redirect_uri": redirect,
                                          "challenge": one("code_challenge")}
        params = []
        if not scripted.get("dropState"):
            params.append(("state", scripted.get("state", one("state") or "")))
        if "error" in scripted:
            params.append(("error", scripted["error"]))
        else:
            params += [("code", code), ("scope", SCOPES), ("authuser", "0"), ("prompt", "consent")]
        location = redirect + ("" if urlsplit(redirect).path else "/") + "?" + urlencode(params)
        self.send(302, raw=b"", headers={"Location": location}, content_type="text/html; charset=UTF-8")

    def token(self, form):
        one = lambda name: (form.get(name) or [None])[0]
        if one("grant_type") != "authorization_code":
            return self.oauth_error(400, "unsupported_grant_type", "Invalid grant_type: %s" % (one("grant_type") or ""))
        client_id = one("client_id")
        if client_id not in self.state.clients:
            return self.oauth_error(401, "invalid_client", "The OAuth client was not found.")
        expected_secret = self.state.clients[client_id]
        if expected_secret:
            if one("client_secret") is None:
                return self.oauth_error(400, "invalid_request", "client_secret is missing.")
            if one("client_secret") != expected_secret:
                return self.oauth_error(401, "invalid_client", "Unauthorized")
        with self.state.lock:
            grant = self.state.codes.pop(one("code") or "", None)
        if grant is None or grant["client_id"] != client_id:
            return self.oauth_error(400, "invalid_grant", "Bad Request")
        if one("redirect_uri") != grant["redirect_uri"]:
            return self.oauth_error(400, "redirect_uri_mismatch", "Bad Request")
        verifier = one("code_verifier") or ""
        if b64url(hashlib.sha256(verifier.encode()).digest()) != grant["challenge"]:
            return self.oauth_error(400, "invalid_grant", "Invalid code verifier.")

        with self.state.lock:
            user = dict(self.state.user)
            access = "ya29.a0" + secrets.token_urlsafe(40)
            self.state.access[access] = user
            with_id_token = self.state.id_token
        answer = {"access_token": access, "expires_in": 3599, "scope": SCOPES, "token_type": "Bearer"}
        if with_id_token:
            answer["id_token"] = self.id_token(client_id, user)
        self.send(200, answer)

    @staticmethod
    def id_token(client_id, user):
        now = int(time.time())
        header = {"alg": "RS256", "kid": "standin", "typ": "JWT"}
        claims = {"iss": "https://accounts.google.com", "azp": client_id, "aud": client_id, "sub": user.get("sub"),
                  "email_verified": True, "iat": now, "exp": now + 3600}
        for field in ("email", "name", "picture", "given_name", "family_name"):
            if user.get(field) is not None:
                claims[field] = user[field]
        parts = [b64url(json.dumps(header).encode()), b64url(json.dumps(claims).encode()),
                 b64url(secrets.token_bytes(64))]
        return ".".join(parts)

    def userinfo(self):
        auth = self.headers.get("Authorization") or ""
        with self.state.lock:
            user = self.state.access.get(auth[len("Bearer "):]) if auth.startswith("Bearer ") else None
        if user is None:
            return self.send(401, {"error": "invalid_request", "error_description": "Invalid Credentials"},
                             headers={"WWW-Authenticate": 'Bearer realm="https://accounts.google.com/", '
                                                          'error="invalid_token"'})
        info = {k: v for k, v in user.items() if v is not None}
        if "email" in info:
            info["email_verified"] = True
        self.send(200, info)


def main():
    parser = standin_base.argument_parser("Google OAuth stand-in")
    parser.add_argument("--client", action="append", default=[], metavar="ID=SECRET")
    args = parser.parse_args()

    clients = dict(DEFAULT_CLIENTS)
    for item in args.client:
        client_id, sep, secret = item.partition("=")
        if not client_id or not sep:
            parser.error("--client wants ID=SECRET (the secret may be empty)")
        clients[client_id] = secret

    standin_base.serve(Handler, State(clients), args.port, args.log)


if __name__ == "__main__":
    main()
