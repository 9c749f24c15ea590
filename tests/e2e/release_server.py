"""A release API and its downloads over TLS on 127.0.0.1, with a certificate
authority of its own (the program trusts it through CORVANE_TEST_CA_FILE,
which only a build configured with CORVANE_UPDATE_TEST_KEY reads), and the
release files signed as a release is: by scripts/sign-release.sh."""
import atexit
import io
import json
import os
import shutil
import ssl
import subprocess
import tarfile
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SIGN_RELEASE = os.path.join(ROOT, "scripts", "sign-release.sh")
LIST_PATH = "/repos/kelmora/Corvane/releases"
# The private half of the key the program under test was built with.
SIGNING_KEY = os.environ.get("CORVANE_TEST_SIGNING_KEY", "")

_certificates = None


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def certificates():
    """(ca.pem, server.pem, server.key): an authority and a certificate it
    issued for 127.0.0.1 and localhost, made once per test process."""
    global _certificates
    if _certificates is None:
        folder = tempfile.mkdtemp(prefix="corvane-e2e-ca-")
        atexit.register(shutil.rmtree, folder, True)
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        _openssl("req", "-x509", *ec, "-days", "2", "-subj", "/CN=Corvane test authority",
                 "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign",
                 "-keyout", "ca.key", "-out", "ca.pem", cwd=folder)
        _openssl("req", *ec, "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr", cwd=folder)
        with open(os.path.join(folder, "server.ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n")
        _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                 "-days", "2", "-extfile", "server.ext", "-out", "server.pem", cwd=folder)
        _certificates = tuple(os.path.join(folder, n) for n in ("ca.pem", "server.pem", "server.key"))
    return _certificates


def sign(files, key=None):
    """Signs {name: bytes} with scripts/sign-release.sh and the given private
    key (the build's test key by default); returns the files with their
    .sig files, SHA256SUMS and SHA256SUMS.sig added."""
    folder = tempfile.mkdtemp(prefix="corvane-e2e-sign-")
    try:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        env = dict(os.environ, CORVANE_RELEASE_KEY=key or SIGNING_KEY)
        subprocess.run([SIGN_RELEASE, *[os.path.join(folder, n) for n in files]], env=env, check=True,
                       capture_output=True)
        signed = {}
        for name in os.listdir(folder):
            with open(os.path.join(folder, name), "rb") as f:
                signed[name] = f.read()
        return signed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def portable_archive(script, version="9.9.9"):
    """A release archive: one top folder with a program and a settings file
    of its own."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        for name, data, mode in (("corvane", script, 0o755),
                                 ("Corvane.ini", b"[Playback]\nCheckForUpdates=1\n; from the archive\n", 0o644)):
            info = tarfile.TarInfo("Corvane-%s-linux-x86_64/%s" % (version, name))
            info.size = len(data)
            info.mode = mode
            tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def package(folder, name, version):
    """A .deb made with dpkg-deb: package `name` at `version`."""
    root = os.path.join(folder, "%s-%s" % (name, version))
    os.makedirs(os.path.join(root, "DEBIAN"))
    os.makedirs(os.path.join(root, "usr", "bin"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write("Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: Tests <tests@corvane.invalid>\n"
                "Description: a package made by the update tests\n" % (name, version))
    with open(os.path.join(root, "usr", "bin", "corvane"), "w") as f:
        f.write("#!/bin/sh\n")
    deb = root + ".deb"
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", root, deb], check=True, capture_output=True)
    with open(deb, "rb") as f:
        return f.read()


def make_key(folder, name="other-key.pem"):
    """A fresh Ed25519 private key, as `openssl genpkey` makes them."""
    path = os.path.join(folder, name)
    subprocess.run(["openssl", "genpkey", "-algorithm", "ed25519", "-out", path], check=True, capture_output=True)
    return path


def restore_env(env, saved):
    """Puts back the variables `saved` holds (None: was not set)."""
    for key, value in saved.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value


def check_from_menu(session):
    """Runs Help, "Check for Updates" through the accessibility tree."""
    app = session.accessible_app()
    items = [n for role, name, n in session.accessible_nodes(app)
             if role == "menu item" and name.startswith("Check for Updates")]
    if not items:
        raise AssertionError("no update menu item")
    items[0].queryAction().doAction(0)


class _Server:
    """A local server on a free port of 127.0.0.1, over TLS from the tests'
    own authority unless `tls` is false; `base` is its address."""

    def start(self, handler, tls=True):
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), handler)
        if tls:
            _, server_pem, server_key = certificates()
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(server_pem, server_key)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.base = "%s://127.0.0.1:%d" % ("https" if tls else "http", self.httpd.server_address[1])
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def _answer(handler, status, body):
    handler.send_response(status)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


class RoutesServer(_Server):
    """Answers each exact path in `routes` (path -> bytes) with 200 and
    anything else with `other` (200 with that body) or else 404; records every
    path asked for. Over TLS unless `tls` is false."""

    def __init__(self, routes, tls=True, other=None):
        self.paths = []
        self.routes = routes
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.paths.append(self.path)
                body = owner.routes.get(self.path, other)
                _answer(self, 200 if body is not None else 404, body if body is not None else b"not here")

            def log_message(self, *args):
                pass

        self.start(Handler, tls)


def PlainServer():
    """A plain-HTTP server that records what reaches it and answers 200."""
    return RoutesServer({}, tls=False, other=b"served in the clear")


class ReleaseServer(_Server):
    """Answers the release list and the files given (name -> bytes), each
    sent in ten pieces `pace` seconds apart; pace None sends a tenth and
    then nothing more. `redirects` (name -> URL) answer 302 instead;
    `list_body` replaces the release list. Other addresses answer 404."""

    def __init__(self, tag, files=None, pace=0.0, redirects=None, list_body=None):
        self.paths = []
        self.files = files or {}
        self.redirects = redirects or {}
        self.pace = pace
        self.list_body = list_body
        owner = self

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                owner.paths.append(self.path)
                name = self.path.rsplit("/", 1)[-1]
                if self.path == LIST_PATH:
                    body = owner.list_body if owner.list_body is not None else json.dumps(owner.releases()).encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                elif name in owner.redirects:
                    self.send_response(302)
                    self.send_header("Location", owner.redirects[name])
                    body = b"moved"
                elif name in owner.files:
                    owner.send_slowly(self, owner.files[name])
                    return
                else:
                    body = b"not here"
                    self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.tag = tag
        self.start(Handler)

    def send_slowly(self, handler, data):
        handler.send_response(200)
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        piece = len(data) // 10 + 1
        for at in range(0, len(data), piece):
            handler.wfile.write(data[at:at + piece])
            handler.wfile.flush()
            if self.pace is None:
                time.sleep(60)
                return
            time.sleep(self.pace)

    def releases(self):
        names = ["Corvane-%s-linux-x86_64.tar.gz" % self.tag, "corvane_%s_amd64.deb" % self.tag]
        names += [n for n in list(self.files) + list(self.redirects) if n not in names]
        assets = [{"name": n, "browser_download_url": self.base + "/download/" + n} for n in names]
        return [{"tag_name": "v" + self.tag, "body": "Release notes.", "assets": assets}]
