"""The configured reference host: one clock, one data folder, one seed, one set of tables.

Spindrel and Veltrace both work on the host that ``current()`` returns; ``configure`` replaces it.
"""
import os
import random
from pathlib import Path

from . import tables
from .clock import RealClock
from .mail import parse_server
from .paths import default_data_dir
from .records import Records
from .table import SimulatedTable

DEFAULT_BALANCE = 1000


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
        self.spoken = []
        self.graphs = []    # every Veltrace.LiveGraph made on this host, oldest first
        self.sent = []      # (how, where) of each report: ("smtp", "host:port") or ("outbox", path)
        self.records = Records(self.database_path)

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


def configure(clock=None, data_dir=None, seed=None, smtp=None):
    global _current
    _current = Host(clock=clock, data_dir=data_dir, seed=seed, smtp=smtp)
    return _current
