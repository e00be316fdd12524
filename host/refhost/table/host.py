"""The configured reference host: one clock, one data folder, one seed, one set of tables.

Spindrel and Veltrace both work on the host that ``current()`` returns; ``configure`` replaces it.

The engine hands a session over as two ``save_balance`` calls and one ``save_data``; the host keeps
the series until the row comes and then saves all three in one transaction. The report and the
chart that follow are noted on the session this host saved last.
"""
import os
import random
import sqlite3
from pathlib import Path

from . import catalog as tables
from ..storage.io_faults import describe
from ..storage.mail import parse_server
from ..storage.paths import default_data_dir
from ..storage.records import Records, RecordsError
from .clock import RealClock
from .simulated_table import SimulatedTable

DEFAULT_BALANCE = 1000


def fresh_seed():
    """A seed for a session that was given none; printed with it, so it can be played again."""
    return random.SystemRandom().randrange(1, 1_000_000)


class Host:
    def __init__(self, clock=None, data_dir=None, seed=None, smtp=None):
        self.clock = clock if clock is not None else RealClock()
        self.data_dir = Path(data_dir) if data_dir is not None else default_data_dir()
        if seed is None:
            seed = os.environ.get("TOLLGRAVE_SEED")
        # Always as text, so a seed given here and the same seed in the environment agree.
        self.seed = None if seed is None else str(seed)
        if smtp is None:
            smtp = parse_server(os.environ.get("TOLLGRAVE_SMTP"))
        self.smtp = tuple(smtp) if smtp is not None else None
        self.tables = {}
        self.graphs = []    # every Veltrace.LiveGraph made on this host, oldest first
        self.sent = []      # (how, where) of each report: ("smtp", "host:port") or ("outbox", path)
        self.saved = []     # ids of the sessions this host saved, oldest first
        self.records = Records(self.database_path)
        # What could not be kept, in words: {"record": ..., "report": ..., "chart": ...}. A
        # failed write is noted here and the session goes on, so that what can be kept is.
        self.faults = {}
        self.fault_causes = {}      # the same, as the errors themselves
        self._pending_series = []
        self._last_saved = None
        self.session_caption = None
        self.session_progression = None

    def begin_session(self, caption=None, progression=None):
        """Forgets series, notes and faults of a session that never saved its row; `caption`
        (say, the progression played) goes into the title of the session's balance chart, and
        `progression` (the list played, when the host knows it already) into its record."""
        self._pending_series = []
        self._last_saved = None
        self.faults = {}
        self.session_caption = caption
        self.session_progression = progression
        self.fault_causes = {}

    def fault(self, what, error):
        """Notes that ``what`` (record, report, chart) could not be written, and why."""
        words = str(error) if isinstance(error, RecordsError) else describe(error)
        self.faults[what] = words
        self.fault_causes[what] = error
        return words

    def save_balance(self, values):
        self._pending_series.append(list(values))

    def save_data(self, row):
        # Taken off before the write: a failed save leaves nothing for the next session to adopt.
        series, self._pending_series = self._pending_series, []
        self._last_saved = None
        try:
            session_id = self.records.save_session(row, series)
        except (RecordsError, sqlite3.Error, OSError) as e:
            # The report and the chart still follow: they are all that is left of the session.
            self.fault("record", e)
            return None
        self.saved.append(session_id)
        self._last_saved = session_id
        if self.session_progression is not None:
            # The plan played beside its result: "2,3", or "" for doubling from the first loss.
            self._note(progression=",".join(map(str, self.session_progression)))
        return session_id

    def report_sent(self, how, where, table=None):
        self.sent.append((how, where))
        report = str(where) if how == "outbox" else f"sent to the SMTP server {where}"
        self._note(report=report, **({"table_name": table} if table is not None else {}))

    def chart_drawn(self, path):
        self._note(chart=str(path))

    def _note(self, **notes):
        if self._last_saved is None:
            return
        try:
            self.records.note(self._last_saved, **notes)
        except sqlite3.Error as e:
            # The session itself is saved; a lost note must not cost the report or the chart.
            print(f"Spindrel: could not note {', '.join(notes)} on session #{self._last_saved} "
                  f"({e})")

    @property
    def database_path(self):
        return self.data_dir / "spindrel.sqlite3"

    @property
    def outbox_dir(self):
        return self.data_dir / "outbox"

    @property
    def charts_dir(self):
        return self.data_dir / "charts"

    def table(self, casino, table):
        key = (casino, table)
        found = self.tables.get(key)
        if found is None:
            spec = tables.spec_for(casino, table)
            rng = random.Random(f"{self.seed}/{casino}/{table}") if self.seed is not None \
                else random.Random()
            found = self.tables[key] = SimulatedTable(spec, self.clock, rng, DEFAULT_BALANCE)
        return found


_current = None


def current():
    global _current
    if _current is None:
        _current = Host()
    return _current


def use(host):
    """Makes ``host`` the current one (a host of another kind, such as the screen's)."""
    global _current
    _current = host
    return host


def configure(clock=None, data_dir=None, seed=None, smtp=None):
    global _current
    _current = Host(clock=clock, data_dir=data_dir, seed=seed, smtp=smtp)
    return _current
