"""Session records and balance series in an SQLite database.

A session is written whole, in one transaction: its row and the balance series that came with it
(``save_session``). A failure leaves nothing behind, so no series is ever left without its
session or taken up by the next one.

Amounts are kept twice: as the number SQLite holds (so that queries and other readers see
numbers) and as exact text, so that an int of any size, a float or another number comes back as it
went in. The host may add its own notes to a saved session afterwards (``note``): the table, where
the report and the chart went, and why the session stopped.
"""
import json
import re
import sqlite3
from contextlib import closing, contextmanager
from datetime import datetime
from pathlib import Path

ROW_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
              "final_balance", "result", "total_time")
MONEY_FIELDS = ("base_unit", "initial_balance", "goal", "final_balance")
NOTE_FIELDS = ("table_name", "report", "chart", "stop_reason")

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
# Added to databases made before them, so an older file keeps its sessions.
_LATER_COLUMNS = [f"{name}_exact" for name in MONEY_FIELDS] + list(NOTE_FIELDS)

_INT64 = range(-2 ** 63, 2 ** 63)
_INT_TEXT = re.compile(r"-?(?:0x[0-9a-f]+|[0-9]+)")


class RecordsError(Exception):
    """The database cannot be used; the message is one line."""


class Records:
    def __init__(self, path):
        self.path = Path(path)
        self._schema_checked = False

    # -- connections --------------------------------------------------------------------------

    def _connect(self):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        con = sqlite3.connect(self.path, timeout=30, isolation_level=None)
        try:
            if not self._schema_checked:
                con.executescript(_SCHEMA)
                have = {row[1] for row in con.execute("PRAGMA table_info(sessions)")}
                for column in _LATER_COLUMNS:
                    if column not in have:
                        con.execute(f"ALTER TABLE sessions ADD COLUMN {column} TEXT")
                self._schema_checked = True
        except BaseException:
            con.close()
            raise
        return con

    def _read_only(self):
        """A connection that never creates or changes the file, or None when there is no file."""
        if not self.path.is_file():
            return None
        con = sqlite3.connect(f"{self.path.resolve().as_uri()}?mode=ro", uri=True, timeout=30)
        con.row_factory = sqlite3.Row
        return con

    @contextmanager
    def _transaction(self):
        with closing(self._connect()) as con:
            con.execute("BEGIN IMMEDIATE")
            try:
                yield con
            except BaseException:
                con.execute("ROLLBACK")
                raise
            con.execute("COMMIT")

    def check(self):
        """RecordsError unless the database can be read and written (a missing one is made)."""
        try:
            with closing(self._connect()) as con:
                (verdict,) = con.execute("PRAGMA quick_check").fetchone()
                con.execute("BEGIN IMMEDIATE")
                con.execute("ROLLBACK")
        except (sqlite3.Error, OSError) as e:
            raise RecordsError(f"the records {self.path} cannot be used: {e}") from None
        if verdict != "ok":
            raise RecordsError(f"the records {self.path} are damaged: {verdict}")

    # -- writing ------------------------------------------------------------------------------

    def save_session(self, row, series=()):
        """Saves one session: its nine-item row and its balance series, in one transaction.
        Returns the session's id."""
        row = list(row)
        if len(row) != len(ROW_FIELDS):
            raise ValueError(f"a session record has {len(ROW_FIELDS)} items, not {len(row)}")
        columns, values = ["saved_at"], [_now()]
        for name, value in zip(ROW_FIELDS, row):
            if name in MONEY_FIELDS:
                columns += [name, f"{name}_exact"]
                values += [_as_sqlite_number(value), _exact_text(value)]
            else:
                columns.append(name)
                values.append(_as_text(value))
        # Encoded before the transaction starts: nothing is written for a series that cannot be.
        encoded = [_encode_points(points) for points in series]
        with self._transaction() as con:
            session_id = con.execute(
                f"INSERT INTO sessions ({', '.join(columns)}) "
                f"VALUES ({', '.join('?' * len(columns))})", values).lastrowid
            con.executemany(
                "INSERT INTO balance_series (saved_at, session_id, length, points) "
                "VALUES (?, ?, ?, ?)",
                [(values[0], session_id, length, text) for length, text in encoded])
        return session_id

    def note(self, session_id, **notes):
        """Adds the host's notes (table_name, report, chart, stop_reason) to a saved session."""
        unknown = set(notes) - set(NOTE_FIELDS)
        if unknown:
            raise TypeError(f"no such note: {', '.join(sorted(unknown))}")
        if not notes:
            return
        with self._transaction() as con:
            con.execute(f"UPDATE sessions SET {', '.join(f'{k} = ?' for k in notes)} "
                        f"WHERE id = ?", [_as_text(v) for v in notes.values()] + [session_id])

    # -- reading ------------------------------------------------------------------------------

    def sessions(self, newest_first=False):
        """All records as dicts keyed by the field names (plus id, saved_at and the notes),
        amounts as they were saved; oldest first unless asked otherwise."""
        con = self._read_only()
        if con is None:
            return []
        order = "DESC" if newest_first else "ASC"
        with closing(con):
            return [_session(dict(r)) for r in con.execute(f"SELECT * FROM sessions "
                                                           f"ORDER BY id {order}")]

    def session(self, session_id):
        """One record as ``sessions`` gives it, or None."""
        con = self._read_only()
        if con is None:
            return None
        with closing(con):
            found = con.execute("SELECT * FROM sessions WHERE id = ?", (session_id,)).fetchone()
        return _session(dict(found)) if found is not None else None

    def series_counts(self):
        """{session id: number of balance series}, for every session that has some."""
        con = self._read_only()
        if con is None:
            return {}
        with closing(con):
            return dict(con.execute("SELECT session_id, count(*) FROM balance_series "
                                    "WHERE session_id IS NOT NULL GROUP BY session_id"))

    def series(self, session_id):
        """The balance series of a session, in the order they were handed over."""
        con = self._read_only()
        if con is None:
            return []
        with closing(con):
            rows = con.execute("SELECT points FROM balance_series WHERE session_id = ? "
                               "ORDER BY id", (session_id,)).fetchall()
        return [_decode_points(points) for (points,) in rows]


def _now():
    return datetime.now().isoformat(timespec="seconds")


def _as_text(value):
    return value if value is None or isinstance(value, str) else str(value)


def _as_sqlite_number(value):
    """The number SQLite can hold nearest to ``value``; None when there is none."""
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int) and value in _INT64:
        return value
    if isinstance(value, float):
        return value
    try:
        return float(value)
    except (TypeError, ValueError, OverflowError):
        return None


def _int_text(value):
    # Decimal digits where Python prints them; hex beyond its limit on int-to-str digits.
    try:
        return repr(value)
    except ValueError:
        return hex(value)


def _exact_text(value):
    if type(value) is int:
        return _int_text(value)
    if type(value) is float:
        return repr(value)
    return _as_text(value)


def _from_exact_text(text):
    if _INT_TEXT.fullmatch(text):
        return int(text, 0)
    try:
        return float(text)
    except ValueError:
        return text


def _session(row):
    for name in MONEY_FIELDS:
        exact = row.pop(f"{name}_exact", None)
        if exact is not None:
            row[name] = _from_exact_text(exact)
    for name in NOTE_FIELDS:
        row.setdefault(name, None)
    return row


_HEX_TEXT = re.compile(r"-?0x[0-9a-f]+")


def _encode_points(points):
    points = list(points)
    try:
        text = json.dumps(points, default=str)
    except ValueError:
        # An int too long for decimal text travels as a "0x..." string.
        text = json.dumps([hex(p) if type(p) is int and p.bit_length() > 1000 else p
                           for p in points], default=str)
    return len(points), text


def _decode_points(text):
    return [int(p, 16) if isinstance(p, str) and _HEX_TEXT.fullmatch(p) else p
            for p in json.loads(text)]
