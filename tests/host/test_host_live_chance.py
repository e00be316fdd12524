"""The chance from where a session stands (refhost.live_chance): the host's copy of the ledger
follows the rounds, and the chance it gives is a fair game's: what it says now is, on average,
what it says after the next bet (27/37 after a win, 10/37 after a loss)."""
import copy
import os
import math

import pytest

import tollgrave_odds
from refhost.jobs.live_chance import LiveChance, text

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


class CappedOnce:
    """tollgrave_odds, but the exact solves of the first `hard` calls are past the cap."""
    StateLimitError = tollgrave_odds.StateLimitError

    def __init__(self, hard):
        self.hard = hard

    def __getattr__(self, name):
        return getattr(tollgrave_odds, name)

    def session_odds(self, *args, **kw):
        if self.hard and not kw.get("drop_below"):
            self.hard -= 1
            raise tollgrave_odds.StateLimitError("more than 1 states")
        return tollgrave_odds.session_odds(*args, **kw)


# bets of base unit 0.2, progression 2,3: the level climbs on losses and holds on a win below the peak
PATH = [(1.8, False), (3.6, False), (10.8, True), (10.8, False), (21.6, True)]


@pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                    reason="a round's Monte Carlo budget is the released build's time")
def test_past_the_cap_every_round_has_a_labelled_figure_that_holds_the_exact_one():
    plan = (0.2, 1000, 400, 500, [2, 3], 1000)
    live = LiveChance(tollgrave_odds, *plan, max_states=10, seed=4)
    levels = []
    for stake, won in [(None, None)] + PATH:
        r = live.after(stake, won)
        levels.append(live.level)
        exact = tollgrave_odds.session_odds(*plan, start=(live.balance, live.peak, live.level))
        assert r.method in ("bounded", "monte_carlo")
        assert r.low <= exact.won <= r.high and r.low <= r.won <= r.high and r.high - r.low < 0.06
        assert r.won + r.lost + r.table_limit + r.tied == pytest.approx(1, abs=0.01)
        assert r.runs == (1000 if r.method == "monte_carlo" else None)
        assert "Monte Carlo of 1,000: won" in text(r) or "bounded: won" in text(r)
    assert levels == [-1, 0, 1, 1, 2, 2]   # the estimate goes on from the ledger's own level


def test_one_hard_round_does_not_darken_the_rest():
    plan = (1, 100, 20, 50, [2, 3], 1000)
    live = LiveChance(CappedOnce(hard=1), *plan, seed=1)
    first = live.after(None, None)
    assert first.method == "bounded"           # a chain this small loses nothing to the threshold
    second = live.after(9, True)
    assert second.method == "exact"
    assert second.won == tollgrave_odds.session_odds(*plan, start=(103, 103, -1)).won
    assert text(second).rstrip().endswith("%")  # an exact figure is not labelled


class CappedFor(CappedOnce):
    """Every solve, bounded or not, past the cap for the first `hard` rounds."""

    def session_odds(self, *args, **kw):
        if self.hard:
            if kw.get("drop_below"):
                self.hard -= 1
            raise tollgrave_odds.StateLimitError("more than 1 states")
        return tollgrave_odds.session_odds(*args, **kw)


def test_after_hard_rounds_the_exact_solve_is_tried_again_and_returns():
    plan = (1, 100, 20, 50, [2, 3], 1000)
    live = LiveChance(CappedFor(hard=3), *plan, seed=2)
    methods = [live.after(None, None).method for _ in range(12)]
    # estimated every round while the solves fail; the solve is tried at rounds 1, 3, 6 (each
    # failing), skipping 1, 2, 4 rounds after them, and at round 11 it is exact again
    assert methods == ["monte_carlo"] * 10 + ["exact"] * 2
