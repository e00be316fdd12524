"""The reference host's web server as a user starts it (`python -m refhost serve`, or a frozen
program's `serve`), in a process of its own on a free port, and what it leaves in its runtime
folder."""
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


class WebHost:
    """The server process; ``url`` once it serves, ``output`` all it printed so far."""

    def __init__(self, runtime, *options, command=(sys.executable, "-m", "refhost")):
        """``command`` runs the host's command line; ``serve`` and its options follow it."""
        self.runtime = runtime
        self.proc = subprocess.Popen(
            [*map(str, command), "serve", "--port", "0", "--runtime", str(runtime), *options],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._lines = queue.Queue()
        self.output = []
        threading.Thread(target=self._read, daemon=True).start()
        try:
            self.url = self._wait_for(r"page +(http://127\.0\.0\.1:\d+/)").group(1)
        except BaseException:
            self.close()  # a server that never served is not left running
            raise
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

    def interrupt(self, timeout=60, sig=signal.SIGINT):
        """Ctrl-C (or another signal); (exit status, seconds it took to exit, everything
        printed)."""
        began = time.monotonic()
        self.proc.send_signal(sig)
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
