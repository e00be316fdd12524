"""The table page's server: one simulated table on the wall clock, shown as a page on loopback.

The rounds, the wheel and the rules are the simulated table's, seeded as the host seeds it, so the
same seed plays the same numbers here as on the simulated table. The page polls the table's state
and sends its clicks here; this side never tells the host anything the screen does not show.

Only this machine's own page may use it: the server binds 127.0.0.1, answers only to its own Host
names, takes clicks only from its own Origin, caps a request body and validates every click; no
request value is ever a path.
"""
import json
import math
import random
import socket
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from ..table.clock import RealClock
from ..table.money import to_cents
from ..table.simulated_table import SimulatedTable
from ..web.guard import SECURITY_HEADERS, own_names
from . import page_layout

HERE = Path(__file__).parent
FILES = {"/": ("page.html", "text/html; charset=utf-8"),
         "/page.js": ("page.js", "text/javascript; charset=utf-8")}
MAX_BODY = 256
TICK = 0.02     # how often the table catches up with the clock when no page asks


class BadClick(ValueError):
    """A click document that names no control of the page."""


def table_rng(seed, casino, table):
    """The simulated table's own seeding, so both kinds of table draw the same numbers."""
    return random.Random(f"{seed}/{casino}/{table}") if seed is not None else random.Random()


class TablePage:
    def __init__(self, spec, seed, balance, width=1280, scale=1.0, clock=None):
        self.spec = spec
        self.seed = seed
        self.width = width
        self.clock = clock if clock is not None else RealClock()
        self.chips = [to_cents(c) for c in spec.chips]
        self.table = None           # made when the rounds start
        self.theme = "dark"
        self._deposit = to_cents(balance)
        self._lock = threading.RLock()
        self._scale = scale
        self._layout_id = 0
        self._serial = 0    # orders the states, so that the page never draws an older one
        self._layout = None
        self._server = None
        self._threads = []
        self._stop = threading.Event()
        self._make_layout()

    # -- what the page shows --------------------------------------------------------------------

    def _make_layout(self):
        dot, fields = page_layout.layout(self._scale, len(self.chips), self.width)
        for f in fields:
            f["key"] = page_layout.key_color(f["name"])
            name = f["name"]
            if name.startswith("street_"):
                f["action"] = {"what": "street", "street": int(name.split("_")[1])}
            elif name.startswith("chip_"):
                f["action"] = {"what": "chip", "index": int(name.split("_")[1])}
            elif name == "double":
                f["action"] = {"what": "double"}
        self._layout_id += 1
        self._layout = {"id": self._layout_id, "dot": dot, "fields": fields,
                        "glyphs": page_layout.GLYPHS, "strip": page_layout.STRIP,
                        "palette": {k: "rgb({},{},{})".format(*v)
                                    for k, v in page_layout.PALETTE.items()}}

    def set_scale(self, scale):
        with self._lock:
            self._scale = scale
            self._make_layout()

    def layout(self):
        with self._lock:
            return self._layout

    def state(self):
        with self._lock:
            t = self.table
            if t is not None:
                t.catch_up()
            phase = t.phase() if t is not None else "waiting"
            balance = to_cents(t.account_balance) if t is not None else self._deposit
            layout = dict(t.layout) if t is not None else {}
            texts = {
                "round": str(t.round) if t is not None else "0",
                "result": str(t.history[0]) if t is not None else "",
                "timer": str(self._seconds_left(t)) if t is not None else "",
                "refused": str(len(t.rejected)) if t is not None else "0",
                "balance": page_layout.money_text(balance),
                "stake": page_layout.money_text(sum(layout.values())),
                "selected": (page_layout.money_text(t.selected_chip)
                             if t is not None and t.selected_chip is not None else ""),
                "double": "x2",
            }
            history = t.history if t is not None else []
            for row, text in enumerate(page_layout.history_text(history)):
                texts[f"history_{row}"] = text
            for street, cents in layout.items():
                texts[f"street_{street}"] = page_layout.money_text(cents)
            for i, cents in enumerate(self.chips):
                texts[f"chip_{i}"] = _chip_label(cents)
            selected = None
            if t is not None and t.selected_chip is not None:
                selected = f"chip_{self.chips.index(t.selected_chip)}"
            self._serial += 1
            return {"serial": self._serial, "layout_id": self._layout_id, "phase": phase,
                    "theme": self.theme, "text": texts, "selected": selected}

    def _seconds_left(self, t):
        if t.phase() != "open":
            return 0
        return max(0, math.ceil(t.betting_left()))

    # -- the table ------------------------------------------------------------------------------

    @property
    def account_cents(self):
        with self._lock:
            return to_cents(self.table.account_balance) if self.table is not None \
                else self._deposit

    def deposit(self, amount):
        """The account the player brings; set before the rounds start."""
        with self._lock:
            if self.table is not None:
                self.table.account_balance = amount
            self._deposit = to_cents(amount)

    def open(self):
        """Starts the rounds: the table joins its first round where the seed puts it."""
        with self._lock:
            if self.table is None:
                self.table = SimulatedTable(self.spec, self.clock,
                                            table_rng(self.seed, self.spec.casino, self.spec.name),
                                            self._deposit / 100)

    def click(self, document):
        action = _valid_click(document, len(self.chips))
        with self._lock:
            t = self.table
            if t is None:
                return self.state()
            if action[0] == "street":
                t.place(action[1])
            elif action[0] == "chip":
                t.select_chip(self.chips[action[1]] / 100)
            else:
                t.double()
        return self.state()

    # -- serving --------------------------------------------------------------------------------

    def serve(self):
        """Starts serving on a free loopback port; returns the page's address."""
        page = self

        class Handler(_Handler):
            table_page = page
        self._server = _Server(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        port = self._server.server_address[1]
        Handler.hosts, Handler.origins = own_names(port)
        self._threads = [threading.Thread(target=self._server.serve_forever,
                                          name="table page", daemon=True),
                         threading.Thread(target=self._tick, name="table clock", daemon=True)]
        for thread in self._threads:
            thread.start()
        return f"http://127.0.0.1:{port}/"

    def _tick(self):
        # The rounds follow the clock whether or not the page asks.
        while not self._stop.wait(TICK):
            with self._lock:
                if self.table is not None:
                    self.table.catch_up()

    def close(self):
        self._stop.set()
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
        for thread in self._threads:
            thread.join(timeout=5)


class _Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that goes away mid-request (the session ending) is no fault of the table.
        pass


def _chip_label(cents):
    return str(cents // 100) if cents % 100 == 0 else page_layout.money_text(cents)


def _valid_click(document, chip_count):
    if not isinstance(document, dict):
        raise BadClick("a click is a JSON object")
    what = document.get("what")
    if what == "street" and set(document) == {"what", "street"}:
        street = document["street"]
        if type(street) is int and 1 <= street <= 12:
            return ("street", street)
    elif what == "chip" and set(document) == {"what", "index"}:
        index = document["index"]
        if type(index) is int and 0 <= index < chip_count:
            return ("chip", index)
    elif what == "double" and set(document) == {"what"}:
        return ("double",)
    raise BadClick(f"no control of the table page: {json.dumps(document)[:80]}")


class _Handler(BaseHTTPRequestHandler):
    table_page = None
    hosts = origins = frozenset()
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):     # the session's output is its own
        pass

    def setup(self):
        super().setup()
        # Headers and body go out as two writes: without this, Nagle's algorithm holds the
        # body for the browser's delayed ACK, some 40 ms a click.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def _refused(self):
        hosts = self.headers.get_all("Host") or []
        if len(hosts) != 1 or hosts[0].lower() not in self.hosts:
            return "not this server's Host"
        origins = self.headers.get_all("Origin") or []
        if origins and (len(origins) != 1 or origins[0].lower() not in self.origins):
            return "not this server's page"
        return None

    def _send(self, status, body, content_type="application/json"):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in SECURITY_HEADERS.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        refusal = self._refused()
        if refusal:
            return self._send(403, {"error": refusal})
        if self.path in FILES:
            name, kind = FILES[self.path]
            return self._send(200, (HERE / name).read_bytes(), kind)
        if self.path == "/layout":
            return self._send(200, self.table_page.layout())
        if self.path == "/state":
            return self._send(200, self.table_page.state())
        return self._send(404, {"error": "no such page"})

    def do_POST(self):
        refusal = self._refused()
        if refusal:
            return self._send(403, {"error": refusal})
        if self.path != "/click":
            return self._send(404, {"error": "no such page"})
        try:
            length = int(self.headers.get("Content-Length", ""))
        except ValueError:
            return self._send(411, {"error": "a click needs its length"})
        if not 0 < length <= MAX_BODY:
            self.close_connection = True
            return self._send(413, {"error": f"a click is at most {MAX_BODY} bytes"})
        try:
            document = json.loads(self.rfile.read(length))
            return self._send(200, self.table_page.click(document))
        except (ValueError, UnicodeDecodeError) as e:   # BadClick and bad JSON alike
            return self._send(400, {"error": str(e) if isinstance(e, BadClick)
                                    else "a click is a JSON object"})
