"""Session records and balance series in an SQLite database.

A session is written whole, in one transaction: its row and the balance series that came with it
(``save_session``). A failure leaves nothing behind, so no series is ever left without its
session or taken up by the next one.

Amounts are kept twice: as the number SQLite holds (so that queries and other readers see
numbers) and as exact text, so that an int of any size, a float or another number comes back as it
went in. The host may add its own notes to a saved session afterwards (``note``): the table, where
the report and the chart went, the progression played and why the session stopped.

The file carries its layout's version in ``PRAGMA user_version``. A file of an older layout is
brought up to date on the first write; a newer one, a file whose tables are not this host's, a
read-only or a locked file is refused by ``check`` (RecordsError, one line), which changes nothing
in a file it refuses.
"""
import errno
import json
import os
import re
import sqlite3
from contextlib import closing, contextmanager
from datetime import datetime
from pathlib import Path

ROW_FIELDS = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
              "final_balance", "result", "total_time")
MONEY_FIELDS = ("base_unit", "initial_balance", "goal", "final_balance")
NOTE_FIELDS = ("table_name", "report", "chart", "stop_reason", "progression")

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
_FIRST_COLUMNS = ("id", "saved_at") + ROW_FIELDS
_SERIES_COLUMNS = ("id", "saved_at", "session_id", "length", "points")

# The layout's version, in PRAGMA user_version. 0: a file from before it was kept (its notes
# columns may be missing); 1: the tables above, every column present; 2: the progression played
# noted too.
SCHEMA_VERSION = 2

# How long the check waits for another program's lock before it refuses the file; a save
# waits longer, since a session's row is at stake.
CHECK_WAIT = 1.0
SAVE_WAIT = 30

_INT64 = range(-2 ** 63, 2 ** 63)
_INT_TEXT = re.compile(r"-?(?:0x[0-9a-f]+|[0-9]+)")


class RecordsError(Exception):
    """The database cannot be used; the message is one line."""


class Records:
    def __init__(self, path):
        self.path = Path(path)
        self._schema_checked = False

    # -- connections --------------------------------------------------------------------------

    def _connect(self, timeout=SAVE_WAIT):
        if not self._schema_checked:
            self._inspect()
        self.path.parent.mkdir(parents=True, exist_ok=True)
        con = sqlite3.connect(self.path, timeout=timeout, isolation_level=None)
        try:
            if not self._schema_checked:
                self._bring_up_to_date(con)
                self._schema_checked = True
        except BaseException:
            con.close()
            raise
        return con

    def _bring_up_to_date(self, con):
        """Makes the tables of a new file, or adds what an older one lacks, in one transaction."""
        (version,) = con.execute("PRAGMA user_version").fetchone()
        if version == SCHEMA_VERSION:
            return
        con.execute("BEGIN IMMEDIATE")
        try:
            for statement in _SCHEMA.split(";"):
                if statement.strip():
                    con.execute(statement)
            have = {row[1] for row in con.execute("PRAGMA table_info(sessions)")}
            for column in _LATER_COLUMNS:
                if column not in have:
                    con.execute(f"ALTER TABLE sessions ADD COLUMN {column} TEXT")
            con.execute(f"PRAGMA user_version = {SCHEMA_VERSION}")
        except BaseException:
            _roll_back(con)
            raise
        con.execute("COMMIT")

    def _inspect(self):
        """RecordsError unless the file is missing, empty, or holds this host's tables at this
        version or an older one. Reads only."""
        target = _target(self.path)
        if not target.exists() or target.stat().st_size == 0:
            return
        con = sqlite3.connect(f"{target.as_uri()}?mode=ro", uri=True, timeout=CHECK_WAIT)
        try:
            (version,) = con.execute("PRAGMA user_version").fetchone()
            if version > SCHEMA_VERSION:
                raise RecordsError(f"the records {self.path} were written by a newer version of "
                                   f"the host (layout {version}; this one knows up to "
                                   f"{SCHEMA_VERSION})")
            tables = {name for (name,) in con.execute(
                "SELECT name FROM sqlite_master WHERE type = 'table'")}
            if version == 0 and not tables & {"sessions", "balance_series"}:
                others = sorted(t for t in tables if not t.startswith("sqlite_"))
                if others:
                    # Another program's database: the host adds nothing to it.
                    raise RecordsError(f"the records {self.path} are not this host's (it holds "
                                       f"other tables: {', '.join(others)})")
                return      # an empty database: the first save makes the tables
            for table, needed, known in (
                    ("sessions", _FIRST_COLUMNS if version == 0
                     else _FIRST_COLUMNS + tuple(_LATER_COLUMNS),
                     _FIRST_COLUMNS + tuple(_LATER_COLUMNS)),
                    ("balance_series", _SERIES_COLUMNS, _SERIES_COLUMNS)):
                columns = [row[1] for row in con.execute(f"PRAGMA table_info({table})")]
                missing = [c for c in needed if c not in columns]
                unknown = [c for c in columns if c not in known]
                if table not in tables or missing or unknown:
                    what = (f"no table {table}" if table not in tables else
                            f"its table {table} has no column {missing[0]}" if missing else
                            f"its table {table} has a column {unknown[0]} this host does not "
                            f"know")
                    raise RecordsError(f"the records {self.path} are not this host's ({what})")
        except sqlite3.Error as e:
            raise RecordsError(f"the records {self.path} cannot be used: "
                               f"{_sqlite_words(e)}") from None
        finally:
            con.close()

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
                con.execute("COMMIT")
            except BaseException:
                _roll_back(con)
                raise

    def ensure(self):
        """Makes the file and its tables, or brings an older file up to date; RecordsError for
        a file that is not this host's."""
        with closing(self._connect()):
            pass

    def check(self):
        """RecordsError unless the database can be read and written. A missing file passes (the
        first save makes it); nothing in the file is changed, whatever the verdict."""
        target = _target(self.path)
        if not target.exists():
            return
        if not target.is_file():
            raise RecordsError(f"the records {self.path} are not a file")
        self._inspect()
        try:
            con = sqlite3.connect(f"{target.as_uri()}?mode=rw", uri=True, timeout=CHECK_WAIT,
                                  isolation_level=None)
            with closing(con):
                (verdict,) = con.execute("PRAGMA quick_check").fetchone()
                if verdict != "ok":
                    raise RecordsError(f"the records {self.path} are damaged: {verdict}")
                # A write the file would take, undone: a read-only file or one another program
                # keeps locked fails here, before the session, not at its save.
                con.execute("BEGIN IMMEDIATE")
                try:
                    (version,) = con.execute("PRAGMA user_version").fetchone()
                    con.execute(f"PRAGMA user_version = {int(version)}")
                finally:
                    _roll_back(con)
        except sqlite3.Error as e:
            raise RecordsError(f"the records {self.path} cannot be used: "
                               f"{_sqlite_words(e)}") from None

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
        """Adds the host's notes (table_name, report, chart, stop_reason, progression) to a saved
        session."""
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


def _roll_back(con):
    """Undoes the open transaction, if SQLite has not already done so; a failure here must not
    hide the error that led to it."""
    if con.in_transaction:
        try:
            con.execute("ROLLBACK")
        except sqlite3.Error:
            pass


def _target(path):
    """The file a path names, symbolic links followed; RecordsError for a link to nothing or a
    loop of links."""
    path = Path(path)
    if not path.is_symlink():
        return Path(os.path.abspath(path))
    try:
        target = Path(os.path.realpath(path, strict=True))
    except FileNotFoundError:
        raise RecordsError(f"the records {path} are a symbolic link to nothing "
                           f"({os.readlink(path)})") from None
    except OSError as e:
        why = "a loop of symbolic links" if e.errno == errno.ELOOP else e.strerror
        raise RecordsError(f"the records {path} cannot be used: {why}") from None
    return target


def _sqlite_words(e):
    if getattr(e, "sqlite_errorname", "").startswith(("SQLITE_BUSY", "SQLITE_LOCKED")):
        return "another program keeps it locked"
    return str(e)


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
