#!/usr/bin/env python3
"""A fake Stavrik for the end-to-end tests: HTTPS on one port, standard library only.

The scenario file (JSON) is read again for every request, so a test changes the Stavrik's
answers by rewriting it. Every request, and every failed TLS handshake, is appended to the
journal (one JSON object a line), which the tests assert on.

Certificates are chosen by the name the client asks for (SNI):
  untrusted.<domain>  a certificate from a CA that the client does not trust
  falsch.<domain>     a certificate for another host ("wrong.example")
  anything else       the multi-name server certificate of the test CA

The desktop information endpoint answers by mode. The mode comes from a path prefix
"/modus/<mode>/" (so one server serves every failure mode at once) or else from the
scenario's "info_mode"; see INFO_MODES.
"""

import argparse
import base64
import hashlib
import json
import os
import re
import secrets
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DOMAIN = "stavrik.lurdek.de"
FIRMA = f"https://firma.{DOMAIN}"
REDIRECT_TARGET = f"{FIRMA}/umgeleitet/api/v1/desktop/info"
CHALLENGE_RE = re.compile(r"^[A-Za-z0-9_-]{43}$")

DEFAULT_INFO = {
    "product": "lurdek-ai",
    "brand_name": "Firma Muster GmbH",
    "stavrik_path": "/app/",
    "logo_path": "/logo.png",
    "identity_origins": [f"https://konto.{DOMAIN}"],
    "demo": False,
    "minimum_app_version": "0.1.0",
}

INFO_MODES = {
    "ok": "200 with the record",
    "ok_newline": "200 with the record and a line feed after it",
    "stall_head": "accepts the request and sends nothing for stall_seconds",
    "stall_body": "sends the head at once, then a part of the body, then stalls",
    "s204": "204 without a body",
    "s200_empty": "200 with an empty body",
    "s301": "301 to a location that records its visit",
    "s302": "302 to a location that records its visit",
    "s404": "404 with the record as body",
    "s500": "500 with the record as body",
    "trailing": "200, the record followed by a stray byte",
    "second_object": "200, the record followed by a second object",
}


def png_bytes(width=64, height=32, rgb=(0, 56, 148)):
    """A small solid PNG, made here so that the fake needs no files."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


LOGO = png_bytes()
HANDSHAKE = threading.local()  # the name asked for in the handshake running on this thread


class Journal:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, entry):
        entry = {"t": round(time.time(), 3), **entry}
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.lock, open(self.path, "a", encoding="utf-8") as f:
            f.write(line)


def read_scenario(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def info_record(scenario):
    record = dict(DEFAULT_INFO)
    record.update(scenario.get("info", {}))
    for key in scenario.get("info_remove", []):
        record.pop(key, None)
    return record


APP_PAGE = """<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Stavrik Firma Muster</title>
<style>
 html, body { margin: 0; height: 100%; font: 28px sans-serif; }
 #act { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center;
        background: #e8f0ff; color: #003894; border: 0; font: inherit; text-decoration: none; }
</style></head>
<body><p id="where">Stavrik Firma Muster: __PATH__</p><a id="act" href="#">…</a>
<script>
"use strict";
const steps = __STEPS__;
let index = 0;
const act = document.getElementById("act");
function report(params) {
  const query = new URLSearchParams(params).toString();
  // keepalive for a click: its report, sent just before the click's navigation, must outlive the loads that one stops.
  fetch("/report?" + query, {cache: "no-store", keepalive: params.kind === "click"})
    .catch(() => { new Image().src = "/report?" + query; });
}
function render() {
  const step = steps[index];
  if (!step) { act.textContent = "fertig"; act.removeAttribute("href"); return; }
  act.textContent = step.kind + " " + (step.href || step.command || "");
  act.setAttribute("href", step.kind === "link" ? step.href : "#");
}
act.addEventListener("click", (event) => {
  const step = steps[index];
  if (!step) { event.preventDefault(); return; }
  report({kind: "click", step: String(index), what: step.kind});
  if (step.kind === "script") {
    event.preventDefault();
    location.href = step.href;
  } else if (step.kind === "invoke") {
    event.preventDefault();
    const bridge = window.__LURDEK__;
    if (!bridge || !bridge.core || typeof bridge.core.invoke !== "function") {
      report({kind: "nobridge"});
    } else {
      let call;
      try { call = bridge.core.invoke(step.command, step.args); }
      catch (e) { report({kind: "threw", text: String(e)}); call = null; }
      if (call) call.then((value) => report({kind: "resolved", text: JSON.stringify(value)}),
                          (error) => report({kind: "rejected", text: String(error)}));
    }
  }
  index += 1;
  setTimeout(render, 300);
});
render();
report({kind: "shown", path: location.pathname});
</script></body></html>
"""

TOOL_COOKIE = "sitzung=e2e-sitzung-4711"


def tool_file_bytes(name, size=None):
    """256 KiB (or the first `size` bytes of them) that depend on the name, so that each file's SHA-256
    shows whose bytes it holds."""
    import hashlib
    block = hashlib.sha256(name.encode("utf-8")).digest()
    whole = block * 8192 if size is None else (block * (size // len(block) + 1))[:size]
    return bytes(b ^ (i & 0xFF) for i, b in enumerate(whole))


# One full-window link; each click runs the next step of scenario["werkzeug"][path]. Kinds: "open"
# (window.open of href with features), "link" and "link_blank" (a real link, target "_blank" for the
# latter), "download" (a link with the download attribute, href and name), "blob" (a download of a
# blob made from text), "alert", "confirm", "prompt" (message, for prompt an optional default), "guard"
# (from then on the page asks before it is left). A step with "auto" true runs by itself, "delay" ms after
# the load or the step before it. A message or default given as {"head", "unit", "count"} is made in the
# page (head and count times unit); with "digest" true the answer is reported by length and SHA-256.
# "serie" clicks "count" links with the download attribute "name", "every" ms apart, each to "href" with
# "{i}" replaced by its number, and reports "burst_done" after the last.
TOOL_PAGE = """<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Werkzeug</title>
<style>
 html, body { margin: 0; height: 100%; font: 28px sans-serif; }
 #act { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center;
        background: #fff4e0; color: #6b3a00; border: 0; font: inherit; text-decoration: none; }
</style></head>
<body><a id="act" href="#">…</a>
<script>
"use strict";
const steps = __STEPS__;
let index = 0;
const act = document.getElementById("act");
function report(params) {
  const query = new URLSearchParams(params).toString();
  // keepalive for a click: its report, sent just before the click's navigation, must outlive the loads that one stops.
  fetch("/report?" + query, {cache: "no-store", keepalive: params.kind === "click"})
    .catch(() => { new Image().src = "/report?" + query; });
}
function text(spec) {
  return typeof spec === "object" && spec !== null ? spec.head + spec.unit.repeat(spec.count) : spec;
}
function label(spec) {
  return typeof spec === "object" && spec !== null ? spec.head : spec;
}
async function report_answer(step, value) {
  const params = {kind: "answer", what: step.kind, path: location.pathname};
  if (step.digest && typeof value === "string") {
    const hash = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(value));
    params.length = String(value.length);
    params.sha256 = Array.from(new Uint8Array(hash), (b) => b.toString(16).padStart(2, "0")).join("");
  } else {
    params.value = JSON.stringify(value === undefined ? "undefined" : value);
  }
  report(params);
}
function render() {
  const step = steps[index];
  act.removeAttribute("target");
  act.removeAttribute("download");
  if (!step) { act.textContent = "fertig"; act.setAttribute("href", "#"); return; }
  act.textContent = step.kind + " " + (step.href || step.name || label(step.message) || "");
  act.setAttribute("href", "#");
  if (step.kind === "link" || step.kind === "link_blank" || step.kind === "download") act.setAttribute("href", step.href);
  if (step.kind === "link_blank") act.setAttribute("target", "_blank");
  if (step.kind === "download") act.setAttribute("download", step.name || "");
  if (step.kind === "blob") {
    act.setAttribute("href", URL.createObjectURL(new Blob([step.text], {type: "application/octet-stream"})));
    act.setAttribute("download", step.name);
  }
}
function run(event) {
  const step = steps[index];
  if (!step) { event.preventDefault(); return; }
  report({kind: "click", step: String(index), what: step.kind, path: location.pathname});
  index += 1;
  if (step.kind === "serie") {
    event.preventDefault();
    let i = 0;
    const timer = setInterval(() => {
      if (i >= step.count) {
        clearInterval(timer);
        report({kind: "burst_done", count: String(i), path: location.pathname});
        return;
      }
      const link = document.createElement("a");
      link.href = step.href.replace("{i}", String(i));
      link.setAttribute("download", step.name);
      document.body.appendChild(link);
      link.click();
      link.remove();
      i += 1;
    }, step.every);
  } else if (step.kind === "open") {
    event.preventDefault();
    const opened = window.open(step.href, "_blank", step.features || "");
    report({kind: "opened", ok: String(opened !== null), path: location.pathname});
  } else if (step.kind === "burst") {
    // Several downloads from one click, as a page that saves a whole list does; a little apart,
    // since a download link's navigation cancels the one before it while it is still pending.
    event.preventDefault();
    step.names.forEach((name, i) => setTimeout(() => {
      const link = document.createElement("a");
      link.href = step.href + encodeURIComponent(name) + "?cd=1";
      link.setAttribute("download", "");
      document.body.appendChild(link);
      link.click();
      link.remove();
    }, i * (step.apart || 150)));
  } else if (step.kind === "alert" || step.kind === "confirm" || step.kind === "prompt") {
    event.preventDefault();
    let value;
    const message = text(step.message);
    if (step.kind === "alert") value = alert(message);
    else if (step.kind === "confirm") value = confirm(message);
    else if ("default" in step) value = prompt(message, text(step.default));
    else value = prompt(message);
    report_answer(step, value);
  } else if (step.kind === "guard") {
    event.preventDefault();
    addEventListener("beforeunload", (e) => { e.preventDefault(); e.returnValue = ""; });
  }
  setTimeout(next, 300);
}
// A step marked "auto" runs by itself "delay" ms (default 500) after the load or the step before it,
// in a hidden window too.
function next() {
  render();
  const step = steps[index];
  if (step && step.auto) setTimeout(() => run({preventDefault() {}}), step.delay || 500);
}
act.addEventListener("click", run);
next();
report({kind: "shown", path: location.pathname, width: String(innerWidth), height: String(innerHeight),
        opener: String(window.opener !== null)});
</script></body></html>
"""

SIMPLE_PAGE = """<!doctype html><html lang="de"><head><meta charset="utf-8"><title>{title}</title></head>
<body><h1>{title}</h1></body></html>"""


# The page after a redeem; the whole page is a link to the sign-in again.
SIGNED_IN_PAGE = """<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>__TITLE__</title>
<style>
 html, body { margin: 0; height: 100%; font: 28px sans-serif; }
 a { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center;
     background: #e8ffe8; color: #005a1e; text-decoration: none; }
</style></head>
<body><a href="/auth/login"><h1>__TITLE__</h1></a></body></html>
"""


def base64url_sha256(text):
    digest = hashlib.sha256(text.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class SignIns:
    """The Stavrik's side of the browser sign-in: codes issued for challenges, each redeemable once
    with the verifier whose S256 challenge it was issued for."""

    USER = "Erika Mustermann"

    def __init__(self):
        self.lock = threading.Lock()
        self.codes = {}  # code -> challenge, until redeemed
        self.sessions = set()

    def issue(self, challenge, scenario):
        code = secrets.token_urlsafe(32)  # 43 characters
        with self.lock:
            self.codes[code] = challenge
        stavrik = scenario.get("return_stavrik", FIRMA)
        return f"zuvodazi://anmeldung?stavrik={stavrik}&code={code}"

    def redeem(self, query):
        codes, verifiers = query.get("code", []), query.get("verifier", [])
        if len(codes) != 1 or len(verifiers) != 1:
            return False
        with self.lock:
            challenge = self.codes.get(codes[0])
            if challenge is None or base64url_sha256(verifiers[0]) != challenge:
                return False
            del self.codes[codes[0]]
        return True

    def open_session(self):
        session = secrets.token_urlsafe(16)
        with self.lock:
            self.sessions.add(session)
        return session

    def user_of(self, session):
        with self.lock:
            return self.USER if session in self.sessions else None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeStavrik/1"

    def log_message(self, fmt, *args):  # the journal is the record; stderr stays quiet
        pass

    # -- helpers ---------------------------------------------------------------

    def send(self, status, body=b"", content_type="text/plain; charset=utf-8", extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def json_body(self, scenario):
        return json.dumps(info_record(scenario), ensure_ascii=False).encode("utf-8")

    # -- routes ----------------------------------------------------------------

    def do_GET(self):
        server = self.server
        scenario = read_scenario(server.scenario_path)
        parsed = urllib.parse.urlsplit(self.path)
        path, query = parsed.path, urllib.parse.parse_qs(parsed.query, keep_blank_values=True)
        host = (self.headers.get("Host") or "").split(":")[0]
        entry = {
            "method": self.command, "host": host, "sni": getattr(self.connection, "e2e_sni", None),
            "path": path, "query_text": parsed.query, "user_agent": self.headers.get("User-Agent"),
            "accept": self.headers.get("Accept"), "header_names": [k.lower() for k in self.headers.keys()],
            "cookie": self.headers.get("Cookie"),
        }
        if path.endswith("/auth/desktop/start"):
            challenge = query.get("challenge", [""])
            entry["challenge_ok"] = len(challenge) == 1 and bool(CHALLENGE_RE.match(challenge[0]))
            if entry["challenge_ok"]:
                entry["return_link"] = server.sign_ins.issue(challenge[0], scenario)
        if path.endswith("/auth/desktop/redeem"):
            entry["redeem_ok"] = server.sign_ins.redeem(query)
        server.journal.write(entry)
        if "return_link" in entry and scenario.get("sign_in_redirect", True):
            # As a Stavrik does once the user has signed in: back to the program through its scheme.
            return self.send(302, b"", extra=[("Location", entry["return_link"])])
        if "redeem_ok" in entry:
            return self.redeemed(entry["redeem_ok"])
        if path == "/angemeldet":
            return self.signed_in_page()

        mode_match = re.match(r"^/modus/([a-z0-9_]+)(/.*)$", path)
        mode = scenario.get("info_mode", "ok")
        if mode_match:
            mode, path = mode_match.group(1), mode_match.group(2)

        # A scenario may add whole pages and redirects of its own, by path (on every host).
        if path in scenario.get("pages", {}):
            return self.send(200, scenario["pages"][path].encode("utf-8"), "text/html; charset=utf-8")
        if path in scenario.get("redirects", {}):
            return self.send(302, b"", extra=[("Location", scenario["redirects"][path])])
        if path == "/api/v1/desktop/info" or path == "/umgeleitet/api/v1/desktop/info":
            return self.desktop_info(mode if path == "/api/v1/desktop/info" else "ok", scenario)
        if path == "/logo.png":
            return self.send(200, LOGO, "image/png")
        if path.startswith("/app/"):
            steps = json.dumps(scenario.get("app_steps", []))
            page = APP_PAGE.replace("__STEPS__", steps).replace("__PATH__", path)
            return self.send(200, page.encode("utf-8"), "text/html; charset=utf-8")
        if path == "/report":
            return self.send(204)
        if path.startswith("/werkzeug/"):
            return self.tool_route(path, query, scenario)
        if path == "/favicon.ico":
            return self.send(404, b"no icon")
        titles = {
            "/login-seite": "Anmeldung beim Konto", "/auth/login": "Anmeldeseite des Stavriks",
            "/auth/desktop/start": "Anmeldung im Browser", "/pfad": "Fremde Seite", "/": "Start",
        }
        if path in titles:
            page = SIMPLE_PAGE.format(title=titles[path]).encode("utf-8")
            return self.send(200, page, "text/html; charset=utf-8")
        return self.send(404, b"not here")

    def redeemed(self, ok):
        if not ok:
            page = SIMPLE_PAGE.format(title="Anmeldung abgelehnt").encode("utf-8")
            return self.send(403, page, "text/html; charset=utf-8")
        session = self.server.sign_ins.open_session()
        return self.send(302, b"", extra=[("Location", "/angemeldet"),
                                          ("Set-Cookie", f"sitzung={session}; Path=/; Secure; HttpOnly")])

    def signed_in_page(self):
        cookies = dict(part.strip().split("=", 1) for part in (self.headers.get("Cookie") or "").split(";")
                       if "=" in part)
        user = self.server.sign_ins.user_of(cookies.get("sitzung"))
        title = f"Angemeldet als {user}" if user else "Nicht angemeldet"
        page = SIGNED_IN_PAGE.replace("__TITLE__", title).encode("utf-8")
        return self.send(200, page, "text/html; charset=utf-8")

    def desktop_info(self, mode, scenario):
        body = self.json_body(scenario)
        hold = float(scenario.get("stall_seconds", 15))
        if mode == "ok":
            return self.send(200, body, "application/json")
        if mode == "ok_newline":
            return self.send(200, body + b"\n", "application/json")
        if mode == "stall_head":
            time.sleep(hold)
            self.close_connection = True
            return None
        if mode == "stall_body":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body) + 100))
            self.end_headers()
            self.wfile.write(body[:10])
            self.wfile.flush()
            time.sleep(hold)
            self.close_connection = True
            return None
        if mode == "s204":
            return self.send(204)
        if mode == "s200_empty":
            return self.send(200, b"", "application/json")
        if mode in ("s301", "s302"):
            return self.send(int(mode[1:]), b"", extra=[("Location", REDIRECT_TARGET)])
        if mode in ("s404", "s500"):
            return self.send(int(mode[1:]), body, "application/json")
        if mode == "trailing":
            return self.send(200, body + b"x", "application/json")
        if mode == "second_object":
            return self.send(200, body + body, "application/json")
        return self.send(500, f"unknown mode {mode}".encode())

    def tool_route(self, path, query, scenario):
        """Pages for further windows, dialogs and downloads (see TOOL_PAGE), and the files they fetch."""
        if path == "/werkzeug/weiter":
            return self.send(302, b"", extra=[("Location", query.get("ziel", ["/"])[0])])
        if path.startswith("/werkzeug/datei/"):
            return self.tool_file(urllib.parse.unquote(path[len("/werkzeug/datei/"):]), query)
        steps = json.dumps(scenario.get("werkzeug", {}).get(path, []))
        page = TOOL_PAGE.replace("__STEPS__", steps).replace("__PATH__", path)
        # The session cookie a further window must share with its opener.
        cookie = [("Set-Cookie", f"{TOOL_COOKIE}; Path=/; Secure; HttpOnly; SameSite=Lax")]
        return self.send(200, page.encode("utf-8"), "text/html; charset=utf-8", extra=cookie)

    def tool_file(self, name, query):
        """The bytes of tool_file_bytes(name), the first ?groesse= of them when given; ?typ= the type,
        ?cd=1 as an attachment named ?als= (else the path's name), ?abbruch=1 broken off after half of them."""
        body = tool_file_bytes(name, int(query.get("groesse", ["0"])[0]) or None)
        extra = []
        if query.get("cd", ["0"])[0] == "1":
            as_name = query.get("als", [name])[0]
            extra.append(("Content-Disposition",
                          "attachment; filename*=UTF-8''" + urllib.parse.quote(as_name, safe="")))
        content_type = query.get("typ", ["application/octet-stream"])[0]
        if query.get("abbruch", ["0"])[0] != "1":
            return self.send(200, body, content_type, extra=extra)
        self.send_response(200)
        for header, value in extra:
            self.send_header(header, value)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:len(body) // 2])
        self.wfile.flush()
        time.sleep(1.0)
        self.close_connection = True
        self.connection.shutdown(2)
        return None

    def do_HEAD(self):
        self.do_GET()


class FakeStavrik(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, contexts, journal, scenario_path):
        self.contexts = contexts
        self.journal = journal
        self.scenario_path = scenario_path
        self.sign_ins = SignIns()
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so a stalled client blocks nobody.
        request.settimeout(30)
        HANDSHAKE.sni = None
        try:
            tls = self.contexts["default"].wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.journal.write({"tls_failed": str(error), "sni": HANDSHAKE.sni})
            return
        tls.e2e_sni = HANDSHAKE.sni
        Handler(tls, client_address, self)


def build_contexts(cert_dir):
    def context(name):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(cert_dir, f"{name}.pem"), os.path.join(cert_dir, f"{name}.key"))
        ctx.set_alpn_protocols(["http/1.1"])
        return ctx

    contexts = {"default": context("server"), "untrusted": context("untrusted"), "wronghost": context("wronghost")}

    def choose(tls_object, server_name, _ctx):
        # Remember the name for the journal; switch the certificate for the two failure hosts.
        HANDSHAKE.sni = server_name
        if server_name == f"untrusted.{DOMAIN}":
            tls_object.context = contexts["untrusted"]
        elif server_name == f"falsch.{DOMAIN}":
            tls_object.context = contexts["wronghost"]
        return None

    contexts["default"].sni_callback = choose
    return contexts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--certs", required=True, help="folder with server/untrusted/wronghost .pem and .key")
    parser.add_argument("--journal", required=True)
    parser.add_argument("--scenario", required=True, help="JSON file, read for every request")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--ready-file", help="written once the server listens")
    args = parser.parse_args()

    server = FakeStavrik((args.bind, args.port), build_contexts(args.certs), Journal(args.journal), args.scenario)
    if args.ready_file:
        with open(args.ready_file, "w", encoding="utf-8") as f:
            f.write(f"{os.getpid()}\n")
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
