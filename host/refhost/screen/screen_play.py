"""play --screen: the play job on the table page, then the three ledgers held against each other
and the session against the simulated table with the same seed."""
from ..console import field
from ..job import JobError
from . import display, ledgers
from .reader import ScreenError
from .screen_host import screen_session
from .simulated_replay import simulated_rounds
from .betting_window import screen_spec


def run(job, play):
    """Plays job with ``play`` (the play job's own session) on the screen."""
    try:
        display.check()
        with screen_session(job.casino, job.table, job.seed, job.round_seconds,
                            job.balance) as host:
            record = play(job)
            table = host.screen_table
            series = host.engine_series
    except ScreenError as e:
        raise JobError(f"the screen session cannot go on: {e}") from None
    report(job, table, series)
    return record


def _grouped(refused):
    """{(round, reason): {action: times}}, in the order they came."""
    groups = {}
    for x in refused:
        actions = groups.setdefault((x.round, x.reason), {})
        actions[x.action] = actions.get(x.action, 0) + 1
    return groups


def report(job, table, series):
    rows = ledgers.check(table, series)
    wrong = [(row, row.differences()) for row in rows]
    wrong = [(row, words) for row, words in wrong if words]
    refused = table.rejected
    field("clicks", f"{table.ledger.confirmed} confirmed on the screen, {len(refused)} refused"
                    + (f", {len(table.lost)} never shown" if table.lost else ""))
    for (round_no, reason), actions in _grouped(refused).items():
        what = ", ".join(f"{action}" + (f" (x{n})" if n > 1 else "")
                         for action, n in actions.items())
        field("", f"round {round_no}: {sum(actions.values())} refused ({reason}): {what}")
    if table.watcher.missed:
        field("watcher", f"missed rounds {', '.join(map(str, table.watcher.missed))}")
    if table.watcher.errors:
        field("watcher", f"{len(table.watcher.errors)} looks at the page failed and were made "
                         f"again; the first: {table.watcher.errors[0]}")
    if not wrong:
        field("ledgers", f"host, engine and table page agree on all {len(rows)} rounds")
    else:
        field("ledgers", f"differ in {len(wrong)} of {len(rows)} rounds:")
        for row, words in wrong:
            field("", f"round {row.round} ({row.number}): " + "; ".join(words))
    from ..jobs.engine_loader import load_engine
    from ..table import catalog as tables
    spec = screen_spec(tables.spec_for(job.casino, job.table), job.round_seconds)
    simulated = simulated_rounds(load_engine(), spec, job.seed, job.currency, job.base_unit,
                                 job.balance, job.goal, job.loss, job.progression, job.to_addr,
                                 job.host_version)
    apart = ledgers.same_rounds(table.rounds, simulated)
    if not apart:
        field("simulated", f"the same {len(simulated)} rounds as the simulated table with seed "
                           f"{job.seed}")
    else:
        first = next(k for k, (a, b) in enumerate(zip(table.rounds + [None] * len(simulated),
                                                        simulated + [None] * len(table.rounds)))
                     if a is None or b is None or ledgers.round_key(a) != ledgers.round_key(b))
        refused = table.rounds[first].rejected if first < len(table.rounds) else 0
        why = f", where {refused} clicks were refused" if refused else ""
        field("simulated", f"the same rounds as the simulated table with seed {job.seed} up to "
                           f"round {first}; from round {first + 1}{why}, {len(apart)} rounds "
                           f"differ:")
        for line in apart:
            field("", line)
