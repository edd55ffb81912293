"""The web app of `tabrix serve`: a Starlette application over one Document.

Every request must carry the server's token, as the query parameter `token` or the header
`X-Tabrix-Token`, compared in constant time. The Host header must name the bound host (a page
on another site whose name resolves to 127.0.0.1 cannot reach the server), a request that
names an Origin must come from the server's own, no CORS headers are ever sent, and request
bodies are bounded. The only file the app writes is the document's own.
"""

from __future__ import annotations

import hmac
import html
import json
import os
from typing import Any, Awaitable, Callable, Dict, Iterable, List, Optional, Tuple
from urllib.parse import urlsplit

from starlette.applications import Starlette
from starlette.middleware import Middleware
from starlette.middleware.trustedhost import TrustedHostMiddleware
from starlette.requests import Request
from starlette.responses import FileResponse, HTMLResponse, JSONResponse, Response
from starlette.routing import Route

from .document import Document, EditError

STATIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "static")
# The front end's files, served by name only: nothing else under the package is reachable.
STATIC_FILES = {"app.js": "text/javascript", "app.css": "text/css"}
# The largest request body accepted, in bytes: a pasted block of 10,000 long formulas fits.
MAX_BODY = 1 << 20
TOKEN_HEADER = "x-tabrix-token"

Handler = Callable[[Request], Awaitable[Response]]


def _refuse(status: int, message: str) -> JSONResponse:
    return JSONResponse({"error": message}, status_code=status)


class _TooLarge(Exception):
    pass


async def _json_body(request: Request) -> Dict[str, Any]:
    """The request's JSON object, read up to MAX_BODY bytes. Raises _TooLarge past the
    limit (whatever Content-Length claims) and EditError for anything but a JSON object."""
    declared = request.headers.get("content-length")
    if declared is not None and (not declared.isdigit() or int(declared) > MAX_BODY):
        raise _TooLarge()
    body = bytearray()
    async for chunk in request.stream():
        body += chunk
        if len(body) > MAX_BODY:
            raise _TooLarge()
    try:
        data = json.loads(body)
    except (ValueError, UnicodeDecodeError):
        raise EditError("the request body is not JSON") from None
    if not isinstance(data, dict):
        raise EditError("the request body must be a JSON object")
    return data


def _int(data: Dict[str, Any], key: str) -> int:
    value = data.get(key)
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value < 1 << 31:
        raise EditError(f"'{key}' must be a non-negative integer")
    return value


def _str(data: Dict[str, Any], key: str) -> str:
    value = data.get(key)
    if not isinstance(value, str):
        raise EditError(f"'{key}' must be a text")
    return value


def _changes(data: Dict[str, Any]) -> List[Tuple[str, str]]:
    changes = data.get("changes")
    ok = isinstance(changes, list) and all(
        isinstance(p, list) and len(p) == 2 and all(isinstance(x, str) for x in p)
        for p in changes)
    if not ok:
        raise EditError("'changes' must be a list of [cell id, text] pairs")
    return [(p[0], p[1]) for p in changes]  # type: ignore[union-attr]


def create_app(doc: Document, token: str, hosts: Iterable[str], port: Optional[int] = None) -> Starlette:
    """The app over `doc`. `hosts` are the host names the Host header may carry; `port`, when
    given, is the port an Origin header must name (the browser's view of the server)."""
    allowed_hosts = sorted(set(hosts))
    expected = token.encode()

    def token_ok(request: Request) -> bool:
        given = request.headers.get(TOKEN_HEADER) or request.query_params.get("token") or ""
        return hmac.compare_digest(given.encode(), expected)

    def origin_ok(request: Request) -> bool:
        origin = request.headers.get("origin")
        if origin is None:
            return True
        parts = urlsplit(origin)
        return parts.hostname in allowed_hosts and (port is None or parts.port == port)

    def guarded(handler: Handler) -> Handler:
        async def run(request: Request) -> Response:
            if not token_ok(request):
                return _refuse(403, "missing or wrong token: open the URL the server printed")
            if not origin_ok(request):
                return _refuse(403, "requests from other sites are refused")
            try:
                return await handler(request)
            except _TooLarge:
                return _refuse(413, f"request body larger than {MAX_BODY} bytes")
            except EditError as e:
                return _refuse(400, str(e))
        return run

    async def index(request: Request) -> Response:
        with open(os.path.join(STATIC, "index.html"), encoding="utf-8") as f:
            page = f.read()
        page = page.replace("{{TOKEN}}", html.escape(token)).replace("{{TITLE}}", html.escape(doc.title))
        return HTMLResponse(page, headers={"Cache-Control": "no-store"})

    async def static(request: Request) -> Response:
        name = request.path_params["name"]
        if name not in STATIC_FILES:
            return _refuse(404, "not found")
        return FileResponse(os.path.join(STATIC, name), media_type=STATIC_FILES[name],
                            headers={"Cache-Control": "no-store"})

    async def state(request: Request) -> Response:
        return JSONResponse(doc.state())

    async def cells(request: Request) -> Response:
        q = request.query_params
        try:
            block = [int(q.get(k, "")) for k in ("row", "col", "rows", "cols")]
        except ValueError:
            raise EditError("row, col, rows and cols must be integers") from None
        return JSONResponse(doc.block(*block))

    async def set_cells(request: Request) -> Response:
        doc.set_cells(_changes(await _json_body(request)))
        return JSONResponse(doc.state())

    async def edit(request: Request) -> Response:
        data = await _json_body(request)
        summary = doc.structural(_str(data, "op"), _int(data, "at"), _int(data, "count"))
        return JSONResponse({"summary": summary, **doc.state()})

    async def copy(request: Request) -> Response:
        data = await _json_body(request)
        summary = doc.copy_range(_str(data, "source"), _str(data, "target"))
        return JSONResponse({"summary": summary, **doc.state()})

    def history(step: Callable[[], bool]) -> Handler:
        async def run(request: Request) -> Response:
            await _json_body(request)
            return JSONResponse({"changed": step(), **doc.state()})
        return run

    async def save(request: Request) -> Response:
        await _json_body(request)
        try:
            path = doc.save()
        except OSError as e:
            raise EditError(f"cannot save: {e.strerror or e}") from None
        return JSONResponse({"saved": os.path.basename(path), **doc.state()})

    async def editor(request: Request) -> Response:
        data = await _json_body(request)
        return JSONResponse(doc.editor(_str(data, "formula"), _int(data, "cursor")))

    routes = [
        Route("/", guarded(index)),
        Route("/static/{name}", guarded(static)),
        Route("/api/state", guarded(state)),
        Route("/api/cells", guarded(cells)),
        Route("/api/cells", guarded(set_cells), methods=["POST"]),
        Route("/api/edit", guarded(edit), methods=["POST"]),
        Route("/api/copy", guarded(copy), methods=["POST"]),
        Route("/api/undo", guarded(history(doc.undo)), methods=["POST"]),
        Route("/api/redo", guarded(history(doc.redo)), methods=["POST"]),
        Route("/api/save", guarded(save), methods=["POST"]),
        Route("/api/editor", guarded(editor), methods=["POST"]),
    ]
    return Starlette(routes=routes,
                     middleware=[Middleware(TrustedHostMiddleware, allowed_hosts=allowed_hosts)])
