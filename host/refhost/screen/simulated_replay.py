"""The same session on the simulated table: the same seed, table rules and betting window on the
virtual clock, in a folder of its own that is gone afterwards. What a screen session's rounds are
held against."""
import tempfile
import time

from ..table import host as _host
from ..table.clock import VirtualClock
from ..table.simulated_table import SimulatedTable
from .table_page import table_rng


def simulated_rounds(engine, spec, seed, currency, base_unit, balance, goal, loss, progression,
                     to_addr, version):
    before = _host.current()
    with tempfile.TemporaryDirectory(prefix="tollgrave-replay-",
                                     ignore_cleanup_errors=True) as folder:
        host = _host.Host(clock=VirtualClock(), data_dir=folder, seed=seed)
        host.smtp = None    # the replay's report stays in its own outbox
        table = SimulatedTable(spec, host.clock, table_rng(host.seed, spec.casino, spec.name),
                               balance)
        host.tables[(spec.casino, spec.name)] = table
        _host.use(host)
        engine.time = host.clock
        try:
            engine.Tollgrave_Strategy(spec.casino, spec.name, currency, base_unit, balance, goal,
                                      loss, list(progression), to_addr, version, False)
        finally:
            engine.time = time
            _host.use(before)
    return table.rounds
