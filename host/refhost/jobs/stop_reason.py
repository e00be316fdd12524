"""Why a live session stopped, worked out from its balance series and its limits.

A session plays while three things hold: the balance is below the goal, the next stake leaves
the balance at or above the loss floor, and that stake per street is within the table's limit.
The host never sees the next stake, so it follows the session's progression over the balances
the session saved: a bet whose settlement only took the stake off was lost (one level up), one
that paid 12 per 9 staked was won (back to the base stake when it reached the peak).
"""
import importlib
import sqlite3

from ..console import money
from ..storage.records import RecordsError


def next_stake(base_unit, progression, initial_balance, balances):
    """The stake the session would have placed after its last bet; None when the balances do not
    follow the progression (a host whose clicks did not make the stake, for example), or when
    the exact odds module, whose stake rule the host follows, cannot load."""
    try:
        stake_after = importlib.import_module("tollgrave_odds").session_stake
    except ImportError:
        return None
    base_stake = stake_after(base_unit, progression, 0)
    stake, losses, peak = base_stake, 0, round(initial_balance, 2)
    for before, after in zip(balances, balances[1:]):
        placed = round(before - stake, 2)
        if after == placed:
            losses += 1
            stake = stake_after(base_unit, progression, losses)
            if stake is None:
                return None
        elif after == round(placed + 12 * (stake / 9), 2):
            if after >= round(peak, 2):
                peak, losses, stake = round(after, 2), 0, base_stake
        else:
            return None
    return stake


def why_stopped(*, base_unit, progression, initial_balance, goal, max_loss, street_limit,
                balances):
    """One line: the limit that ended the session, with its figures; None when none did."""
    balance = balances[-1]
    target, floor = initial_balance + goal, initial_balance - max_loss
    if not balance < target:
        return f"the goal was reached: balance {money(balance)}, goal {money(target)}"
    stake = next_stake(base_unit, progression, initial_balance, balances)
    if stake is None:
        return None
    if not balance - stake >= floor:
        if len(balances) == 1:
            return (f"no bet: the first stake {money(stake)} was already beyond the loss floor "
                    f"{money(floor)} (balance {money(balance)})")
        return (f"the next stake {money(stake)} would take the balance {money(balance)} below "
                f"the loss floor {money(floor)}")
    per_street = round(stake / 9, 2)
    if not per_street <= street_limit:
        return (f"the next stake per street {money(per_street)} is above the table's limit "
                f"{money(street_limit)}")
    return None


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
