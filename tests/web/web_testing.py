"""Helpers of the web host's tests: `python -m refhost serve` as a user runs it, in a process of
its own on a free port, and what it leaves in its runtime folder."""
import json
import queue
import re
import signal
import sqlite3
import subprocess
import sys
import threading
import time
from contextlib import closing

import httpx

START_TIMEOUT = 120.0
ENDED = ("done", "failed", "cancelled")
TOLLGRAVE = {"strategy": "Tollgrave", "Tollgrave_progs": "2,3"}
START = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 10,
         "max_loss": 50}


class WebHost:
    """The server process; ``url`` once it serves, ``output`` all it printed so far."""

    def __init__(self, runtime, *options):
        self.runtime = runtime
        self.proc = subprocess.Popen(
            [sys.executable, "-m", "refhost", "serve", "--port", "0", "--runtime", str(runtime),
             *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()
        self.url = self._wait_for(r"page +(http://127\.0\.0\.1:\d+/)").group(1)
        self.port = int(self.url.rsplit(":", 1)[1].strip("/"))

    def _read(self):
        for line in self.proc.stdout:
            self._lines.put(line)
        self._lines.put(None)

    def _wait_for(self, pattern, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self._lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError(f"no {pattern!r} in {''.join(self.output)}") from None
            if line is None:
                raise AssertionError(f"the server ended: {''.join(self.output)}")
            self.output.append(line)
            found = re.search(pattern, line)
            if found:
                return found

    def client(self, **kwargs):
        return httpx.Client(base_url=self.url, timeout=30, **kwargs)

    def interrupt(self, timeout=60):
        """Ctrl-C; (exit status, seconds it took to exit, everything printed)."""
        began = time.monotonic()
        self.proc.send_signal(signal.SIGINT)
        status = self.proc.wait(timeout)
        took = time.monotonic() - began
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                line = self._lines.get(timeout=deadline - time.monotonic())
            except queue.Empty:
                break
            if line is None:
                break
            self.output.append(line)
        return status, took, "".join(self.output)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(30)

    # -- the runtime folder -----------------------------------------------------------------

    @property
    def settings_path(self):
        return self.runtime / "appdata" / "Marrowick_Roulette" / "form_data.txt"

    @property
    def database(self):
        return self.runtime / "host-data" / "spindrel.sqlite3"

    def saved(self):
        """(session rows as dicts, (session id, points) of each balance series) in the host's
        records, as SQLite has them."""
        if not self.database.exists():
            return [], []
        with closing(sqlite3.connect(self.database)) as con:
            con.row_factory = sqlite3.Row
            names = {r["name"] for r in con.execute("SELECT name FROM sqlite_master")}
            sessions = [dict(r) for r in con.execute("SELECT * FROM sessions ORDER BY id")] \
                if "sessions" in names else []
            series = con.execute("SELECT session_id, points FROM balance_series ORDER BY id") \
                .fetchall() if "balance_series" in names else []
        return sessions, [(sid, json.loads(points)) for sid, points in series]


def wait_for_state(client, session_id, states, timeout=120):
    deadline = time.monotonic() + timeout
    while True:
        found = client.get(f"/api/sessions/{session_id}").json()
        if found["state"] in states:
            return found
        assert time.monotonic() < deadline, f"session stayed {found['state']}: {found}"
        time.sleep(0.02)


def read_events(client, session_id, found=None):
    """Every event of a session, read from its stream until the stream ends; each is appended to
    ``found`` (a new list if none is given) as it comes."""
    found = [] if found is None else found
    with client.stream("GET", f"/api/sessions/{session_id}/events") as answer:
        assert answer.status_code == 200
        assert answer.headers["content-type"].startswith("text/event-stream")
        for line in answer.iter_lines():
            if line.startswith("data: "):
                found.append(json.loads(line[len("data: "):]))
    return found
