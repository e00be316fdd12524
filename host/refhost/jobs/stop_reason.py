"""Why a live session stopped, worked out from its balance series and its limits.

The loop test that stops a session is the exact odds module's (tollgrave_odds.session_stop), the
engine's own rule. The host never sees the next stake, so the host's ledger (jobs/ledger.py)
follows the session's progression over the balances the session saved, in cents.
"""
import importlib
import sqlite3

from ..console import money
from .ledger import followed as ledger_of
from ..storage.records import RecordsError


def _odds():
    try:
        return importlib.import_module("tollgrave_odds")
    except ImportError:
        return None


def next_stake(base_unit, progression, initial_balance, balances):
    """The stake the session would have placed after its last bet; None when the balances do not
    follow the progression (a host whose clicks did not make the stake, for example), or when
    the exact odds module, whose stake rule the host follows, cannot load."""
    odds = _odds()
    ledger = odds and ledger_of(odds, base_unit, progression, initial_balance, balances)
    return ledger.next_stake() if ledger else None


def why_stopped(*, base_unit, progression, initial_balance, goal, max_loss, street_limit,
                balances):
    """One line: the limit that ended the session, with its figures; None when none did, or when
    the exact odds module, whose loop test the host follows, cannot load."""
    odds = _odds()
    if odds is None:
        return None
    balance = balances[-1]
    ledger = ledger_of(odds, base_unit, progression, initial_balance, balances)
    # The goal is the loop test's first term and needs no stake: a session whose stake the host
    # cannot follow is still judged on it, at the base level.
    stake, losses = (ledger.next_stake(), ledger.losses) if ledger else (None, 0)
    stop = odds.session_stop(base_unit, initial_balance, goal, max_loss, progression,
                             street_limit, balance, losses)
    if stop is None:
        return None
    why, _, per_street = stop
    if why == "goal":
        return (f"the goal was reached: balance {money(balance)}, "
                f"goal {money(initial_balance + goal)}")
    if stake is None:
        return None
    floor = initial_balance - max_loss
    if why == "loss floor":
        if len(balances) == 1:
            return (f"no bet: the first stake {money(stake)} was already beyond the loss floor "
                    f"{money(floor)} (balance {money(balance)})")
        return (f"the next stake {money(stake)} would take the balance {money(balance)} below "
                f"the loss floor {money(floor)}")
    return (f"the next stake per street {money(per_street)} is above the table's limit "
            f"{money(street_limit)}")


def note_why_stopped(records, record, *, base_unit, progression, initial_balance, goal, max_loss,
                     street_limit, on_note_failed=None):
    """Works out why the saved session ``record`` stopped, from its last balance series in
    ``records``, and notes it there and in ``record``; the reason, or None when the host cannot
    tell (no series, an unknown progression, or no limit that explains the end). A note that
    cannot be written goes to ``on_note_failed(error)`` when given, and the reason is still
    returned."""
    series = records.series(record["id"])
    reason = None
    if series and progression is not None:
        reason = why_stopped(base_unit=base_unit, progression=progression,
                             initial_balance=initial_balance, goal=goal, max_loss=max_loss,
                             street_limit=street_limit, balances=series[-1])
    if reason is not None:
        try:
            records.note(record["id"], stop_reason=reason)
        except (sqlite3.Error, OSError, RecordsError) as e:
            if on_note_failed is None:
                raise
            on_note_failed(e)
    record["stop_reason"] = reason
    return reason
