"""Why a live session stopped, worked out from its balance series and its limits.

The loop test that stops a session, and the stake each level of its progression bets, are the
exact odds module's (tollgrave_odds.session_stop and session_stake), the engine's own rules. The
host never sees the next stake, so it follows the session's progression over the balances the
session saved: a bet whose settlement only took the stake off was lost (one level up), one that
paid 12 per 9 staked was won (back to the base stake when it reached the peak).
"""
import importlib
import sqlite3

from ..console import money
from ..storage.records import RecordsError


def _odds():
    try:
        return importlib.import_module("tollgrave_odds")
    except ImportError:
        return None


def followed_stake(odds, base_unit, progression, initial_balance, balances):
    """(stake, losses) after the session's last bet; None when the balances do not follow the
    progression."""
    base_stake = odds.session_stake(base_unit, progression, 0)
    stake, losses, peak = base_stake, 0, round(initial_balance, 2)
    for before, after in zip(balances, balances[1:]):
        placed = round(before - stake, 2)
        if after == placed:
            losses += 1
            stake = odds.session_stake(base_unit, progression, losses)
            if stake is None:
                return None
        elif after == round(placed + 12 * (stake / 9), 2):
            if after >= round(peak, 2):
                peak, losses, stake = round(after, 2), 0, base_stake
        else:
            return None
    return stake, losses


def next_stake(base_unit, progression, initial_balance, balances):
    """The stake the session would have placed after its last bet; None when the balances do not
    follow the progression (a host whose clicks did not make the stake, for example), or when
    the exact odds module, whose stake rule the host follows, cannot load."""
    odds = _odds()
    followed = odds and followed_stake(odds, base_unit, progression, initial_balance, balances)
    return followed[0] if followed else None


def why_stopped(*, base_unit, progression, initial_balance, goal, max_loss, street_limit,
                balances):
    """One line: the limit that ended the session, with its figures; None when none did, or when
    the exact odds module, whose loop test the host follows, cannot load."""
    odds = _odds()
    if odds is None:
        return None
    balance = balances[-1]
    followed = followed_stake(odds, base_unit, progression, initial_balance, balances)
    # The goal is the loop test's first term and needs no stake: a session whose stake the host
    # cannot follow is still judged on it, at the base level.
    stake, losses = followed or (None, 0)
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
