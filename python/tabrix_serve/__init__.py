"""`tabrix serve`: a spreadsheet in the browser over one sheet file, on a local web server.

Needs the optional dependencies of `pip install tabrix[serve]` (Starlette and Uvicorn).
"""

from __future__ import annotations

import ipaddress
import secrets
import socket
import sys
import threading
import webbrowser
from typing import List, Optional, Sequence, Set

import tabrix_cli

from .document import Document, EditError

__all__ = ["Document", "EditError", "allowed_hosts", "is_loopback", "run", "Server"]


def is_loopback(host: str) -> bool:
    """True for "localhost" and the loopback addresses (127.0.0.0/8, ::1)."""
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host.strip("[]")).is_loopback
    except ValueError:
        return False


def allowed_hosts(host: str) -> Set[str]:
    """The names a browser may put in the Host header to reach a server bound to `host`: the
    host itself and, for loopback, the loopback names; for a wildcard address the machine's
    own names as well. A name outside these (a rebinding attacker's domain) is refused."""
    names = {host, host.strip("[]")}
    if is_loopback(host) or host in ("0.0.0.0", "::", ""):
        names |= {"localhost", "127.0.0.1", "::1", "[::1]"}
    if host in ("0.0.0.0", "::", ""):
        names |= {socket.gethostname(), socket.getfqdn()}
    return {n for n in names if n}


class Server:
    """A Uvicorn server for one document, run in a thread of this process (the tests) or in
    the foreground (the command). `port` 0 takes a free port, known after `start`."""

    def __init__(self, doc: Document, host: str = "127.0.0.1", port: int = 0,
                 token: Optional[str] = None) -> None:
        import uvicorn

        from .app import create_app

        self.doc = doc
        self.host = host
        self.token = token or secrets.token_urlsafe(32)
        self.sock = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
        try:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.sock.bind((host.strip("[]"), port))
        except OSError:
            self.sock.close()
            raise
        self.port: int = self.sock.getsockname()[1]
        app = create_app(doc, self.token, allowed_hosts(host), self.port)
        config = uvicorn.Config(app, log_level="warning", lifespan="off")
        self.server = uvicorn.Server(config)
        self.thread: Optional[threading.Thread] = None

    @property
    def url(self) -> str:
        host = f"[{self.host}]" if ":" in self.host else self.host
        if host in ("0.0.0.0", "[::]"):
            host = "127.0.0.1"
        return f"http://{host}:{self.port}/?token={self.token}"

    def serve_forever(self) -> None:
        self.server.run(sockets=[self.sock])

    def start(self) -> "Server":
        """Serves in a daemon thread; returns once the server accepts connections."""
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()
        while not self.server.started:
            if not self.thread.is_alive():
                raise RuntimeError("the server did not start")
            self.thread.join(0.01)
        return self

    def stop(self) -> None:
        self.server.should_exit = True
        if self.thread is not None:
            self.thread.join(10)
        self.sock.close()


def run(path: Optional[str], host: str, port: int, open_browser: bool,
        names: Sequence[str] = ()) -> int:
    """The `tabrix serve` command: serves until interrupted. Returns the exit status."""
    if not is_loopback(host):
        print(f"tabrix: warning: serving on {host}, which other machines may reach; anyone "
              "with the URL's token can read and change the sheet", file=sys.stderr)
    doc = Document(path, names)
    try:
        server = Server(doc, host, port)
    except OSError as e:
        raise tabrix_cli.Failure(f"cannot listen on {host}:{port}: {e.strerror or e}") from None
    print(f"tabrix: serving {doc.title} at {server.url}", flush=True)
    if doc.load_message:
        print(f"tabrix: {doc.load_message}", file=sys.stderr)
    if open_browser:
        threading.Timer(0.5, webbrowser.open, args=(server.url,)).start()
    server.serve_forever()
    return 0
