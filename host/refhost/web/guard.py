"""What keeps the local server local: only requests addressed to this server by its own names
(a page on another site that rebinds its name to 127.0.0.1 still sends its own Host), only from
its own pages (a foreign Origin is refused), and bodies of a bounded size.

Every response also carries headers that keep the page in its own origin: a content security
policy of 'self' only, no sniffing, no framing, no referrer.
"""
import json

from starlette.datastructures import Headers, MutableHeaders

SECURITY_HEADERS = {
    "content-security-policy": "default-src 'self'; img-src 'self' data:; object-src 'none'; "
                               "base-uri 'none'; form-action 'self'; frame-ancestors 'none'",
    "x-content-type-options": "nosniff",
    "x-frame-options": "DENY",
    "referrer-policy": "no-referrer",
    "cross-origin-resource-policy": "same-origin",
}


class ApiError(Exception):
    def __init__(self, status, message, **extra):
        super().__init__(message)
        self.status = status
        self.message = message
        self.extra = extra


def own_names(port):
    """The Host values of this server, and the Origin values of its pages."""
    hosts = {f"127.0.0.1:{port}", f"localhost:{port}"}
    if port == 80:
        hosts |= {"127.0.0.1", "localhost"}
    return hosts, {f"http://{host}" for host in hosts}


class LocalOnly:
    """ASGI middleware: refuses a foreign Host or Origin before the app sees the request."""

    def __init__(self, app, port):
        self.app = app
        self.hosts, self.origins = own_names(port)

    async def __call__(self, scope, receive, send):
        if scope["type"] not in ("http", "websocket"):
            await self.app(scope, receive, send)
            return
        headers = Headers(scope=scope)
        refusal = self._refusal(headers)
        if refusal is not None:
            await _send_json(send, 403, {"error": refusal})
            return

        async def send_secured(message):
            if message["type"] == "http.response.start":
                extra = MutableHeaders(scope=message)
                for name, value in SECURITY_HEADERS.items():
                    extra.setdefault(name, value)
            await send(message)

        await self.app(scope, receive, send_secured)

    def _refusal(self, headers):
        hosts = headers.getlist("host")
        if len(hosts) != 1 or hosts[0].lower() not in self.hosts:
            shown = hosts[0] if len(hosts) == 1 else f"{len(hosts)} Host headers"
            return (f"refused: Host {shown!r} is not this server, which answers only as "
                    f"{' or '.join(sorted(self.hosts))}")
        origins = headers.getlist("origin")
        if origins and (len(origins) != 1 or origins[0].lower() not in self.origins):
            return (f"refused: a request from {origins[0]!r} (only this server's own page may "
                    f"use it)")
        return None


async def _send_json(send, status, body):
    data = json.dumps(body).encode()
    await send({"type": "http.response.start", "status": status, "headers": [
        (b"content-type", b"application/json"), (b"content-length", str(len(data)).encode()),
        *((k.encode(), v.encode()) for k, v in SECURITY_HEADERS.items()),
    ]})
    await send({"type": "http.response.body", "body": data})


async def read_json_body(request, limit):
    """The body of a JSON request, at most ``limit`` bytes, read no further than that."""
    kind = request.headers.get("content-type", "").split(";", 1)[0].strip().lower()
    if kind != "application/json":
        raise ApiError(415, f"send JSON (Content-Type: application/json), not "
                            f"{kind or 'no content type'}")
    length = request.headers.get("content-length")
    if length is not None:
        if not (length.isascii() and length.isdigit()):
            raise ApiError(400, "a Content-Length that is not a number")
        if int(length) > limit:
            raise ApiError(413, f"the body is {int(length):,} bytes; at most {limit:,}")
    body = bytearray()
    async for chunk in request.stream():
        body += chunk
        if len(body) > limit:
            raise ApiError(413, f"the body is more than {limit:,} bytes")
    return bytes(body)
