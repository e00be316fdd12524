"""The chance from where a session stands (refhost.live_chance): the host's copy of the ledger
follows the rounds, and the chance it gives is a fair game's: what it says now is, on average,
what it says after the next bet (27/37 after a win, 10/37 after a loss)."""
import copy
import math

import pytest

import tollgrave_odds
from refhost.jobs.live_chance import LiveChance

PLANS = [(1, 100, 20, 50, [2, 3], 1000), (0.5, 20, 20, 10, [3], 2), (1, 100, 10, 50, [1], 100)]


def next_stake(plan, level):
    unit, *_, progression, _ = plan
    multipliers = progression + [2] * 50
    return round(9 * unit * math.prod(multipliers[: level + 1]), 2)


@pytest.mark.parametrize("plan", PLANS)
@pytest.mark.parametrize("path", ["", "L", "LW", "WLW", "LLW", "WWL"])
def test_the_chance_from_here_is_a_fair_games(plan, path):
    live = LiveChance(tollgrave_odds, *plan, max_states=10**6)
    for step in path:
        r = live.after(next_stake(plan, live.level), step == "W")
        if isinstance(r, str) or r.expected_bets == 0:
            pytest.skip("the session has ended on this path")
    now = live.odds()
    stake = next_stake(plan, live.level)
    win, loss = copy.copy(live), copy.copy(live)
    after_win, after_loss = win.after(stake, True), loss.after(stake, False)
    for name in ("won", "lost", "table_limit", "tied"):
        assert getattr(now, name) == pytest.approx(
            27 / 37 * getattr(after_win, name) + 10 / 37 * getattr(after_loss, name), abs=1e-12), name


def test_the_ledger_follows_peak_and_level():
    live = LiveChance(tollgrave_odds, 1, 100, 20, 50, [2, 3], 1000, max_states=10**6)
    assert live.after(None, None).won == tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000).won
    live.after(9, True)            # 103: a new peak, the base stake
    live.after(9, False)           # 94, one loss
    live.after(18, True)           # 100: below the peak, the level kept
    assert (live.balance, live.peak, live.level) == (100, 103, 0)
    live.after(18, True)           # 106: a new peak
    assert (live.balance, live.peak, live.level) == (106, 106, -1)


def test_past_the_cap_it_stops_asking():
    live = LiveChance(tollgrave_odds, 1, 100, 20, 50, [2, 3], 1000, max_states=10)
    first = live.after(None, None)
    assert isinstance(first, str) and "more than 10 states" in first
    live._odds = None                 # asked again, it would fail with AttributeError
    assert live.after(9, True) == first
