"""Session records and balance series in an SQLite database.

The engine saves a session as two balance series (the spins, then the balances) followed by the
record row, so a record adopts the series saved since the previous record.
"""
import json
import sqlite3
from contextlib import closing
from datetime import datetime
from pathlib import Path

ROW_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
              "final_balance", "result", "total_time")

# Money columns carry no declared type, so ints stay ints and floats stay floats.
_SCHEMA = """
CREATE TABLE IF NOT EXISTS sessions (
    id INTEGER PRIMARY KEY,
    saved_at TEXT NOT NULL,
    date TEXT, casino TEXT, strategy TEXT,
    base_unit, initial_balance, goal, final_balance,
    result TEXT, total_time TEXT
);
CREATE TABLE IF NOT EXISTS balance_series (
    id INTEGER PRIMARY KEY,
    saved_at TEXT NOT NULL,
    session_id INTEGER REFERENCES sessions(id),
    length INTEGER NOT NULL,
    points TEXT NOT NULL
);
"""


class Records:
    def __init__(self, path):
        self.path = Path(path)

    def _connect(self):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        con = sqlite3.connect(self.path)
        con.executescript(_SCHEMA)
        return con

    def save_balance(self, values):
        points = list(values)
        with closing(self._connect()) as con, con:
            cur = con.execute(
                "INSERT INTO balance_series (saved_at, length, points) VALUES (?, ?, ?)",
                (_now(), len(points), json.dumps(points)),
            )
            return cur.lastrowid

    def save_data(self, row):
        row = list(row)
        if len(row) != len(ROW_FIELDS):
            raise ValueError(f"a session record has {len(ROW_FIELDS)} items, not {len(row)}")
        with closing(self._connect()) as con, con:
            cur = con.execute(
                f"INSERT INTO sessions (saved_at, {', '.join(ROW_FIELDS)}) "
                f"VALUES (?{', ?' * len(ROW_FIELDS)})",
                [_now(), *row],
            )
            con.execute("UPDATE balance_series SET session_id = ? WHERE session_id IS NULL",
                        (cur.lastrowid,))
            return cur.lastrowid

    def sessions(self):
        """All records, oldest first, as dicts keyed by the field names (plus id and saved_at)."""
        if not self.path.exists():
            return []
        with closing(self._connect()) as con:
            con.row_factory = sqlite3.Row
            return [dict(r) for r in con.execute("SELECT * FROM sessions ORDER BY id")]

    def series(self, session_id=None):
        """The balance series of a session (all unattached ones for None), in the order saved."""
        if not self.path.exists():
            return []
        with closing(self._connect()) as con:
            if session_id is None:
                rows = con.execute("SELECT points FROM balance_series WHERE session_id IS NULL "
                                   "ORDER BY id")
            else:
                rows = con.execute("SELECT points FROM balance_series WHERE session_id = ? "
                                   "ORDER BY id", (session_id,))
            return [json.loads(points) for (points,) in rows]


def _now():
    return datetime.now().isoformat(timespec="seconds")
