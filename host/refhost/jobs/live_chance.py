"""The chance of each result from where a session stands, round by round: the host's ledger
(jobs/ledger.py) follows the rounds it sees, and tollgrave_odds.session_odds is asked from the
balance, peak and level it stands at. Where that chain is past the cap, the rarest states are left
out and the chance is an interval that holds the exact value; where even that is past it, a short
Monte Carlo of the ledger from there gives a labelled estimate. Each round is tried afresh, from
the exact solve down, so one hard round does not darken the rest."""
import copy
from dataclasses import dataclass

import numpy as np

from . import no_odds, outcomes, past_the_wall
from .ledger import Ledger

# A round's solve is asked for at most this many states: a round must not wait on it.
MAX_STATES = 250_000
# The bounded solve's threshold, and the widest interval worth showing.
DROP_BELOW = 1e-8
MAX_WIDTH = 0.005
# A round's Monte Carlo: sessions played from the round's state, and the most bets it plays in
# all (a few tens of milliseconds); past that, a tenth as many sessions are tried.
RUNS = 1000
MAX_BETS = 2_000_000


@dataclass(frozen=True)
class Chance:
    """The chance of each result from one state, and how it was had: "exact", "bounded" (won lies
    in low..high) or "monte_carlo" (runs sessions, won's 95% interval low..high)."""
    won: float
    lost: float
    table_limit: float
    tied: float
    expected_bets: float
    method: str = "exact"
    low: float = None
    high: float = None
    runs: int = None


class LiveChance:
    def __init__(self, odds, base_unit, balance, goal, loss, progression, street_limit,
                 max_states=MAX_STATES, ledger=None, seed=None):
        """``ledger``: the session's own, which its owner moves on (then ask ``odds``); else
        one of its own, which ``after`` moves on."""
        self._odds = odds
        self._args = (base_unit, balance, goal, loss, list(progression), street_limit)
        self._max_states = min(max_states, MAX_STATES)
        self._setting = outcomes.Setting(balance=balance, street_limit=street_limit,
                                         round_seconds=0)
        self._rng = np.random.default_rng(seed)
        self.ledger = ledger or Ledger(odds, base_unit, balance, progression)

    def __copy__(self):
        # A copy follows its own rounds from here: its ledger is its own.
        twin = object.__new__(type(self))
        twin.__dict__.update(self.__dict__)
        twin.ledger = copy.copy(self.ledger)
        return twin

    @property
    def balance(self):
        return self.ledger.balance

    @property
    def peak(self):
        return self.ledger.peak

    @property
    def level(self):
        return self.ledger.level

    def after(self, stake, won):
        """Moves the ledger on by one round (stake None: no bet), then the chance from there:
        a Chance, or the one-line reason there is none."""
        if stake is not None and stake > 0:
            self.ledger.settle(stake, won)
        return self.odds()

    def odds(self):
        state = self.ledger.start()
        try:
            r = self._odds.session_odds(*self._args, max_states=self._max_states, start=state)
            return Chance(r.won, r.lost, r.table_limit, r.tied, r.expected_bets)
        except ValueError as e:
            found = no_odds.reason(e)
            if not no_odds.past_the_cap(found):
                return found
        try:
            r = self._odds.session_odds(*self._args, max_states=self._max_states, start=state,
                                        drop_below=DROP_BELOW)
            if r.dropped <= MAX_WIDTH:
                return Chance(r.won, r.lost, r.table_limit, r.tied, r.expected_bets, "bounded",
                              r.won, min(1.0, r.won + r.dropped))
        except ValueError:
            pass    # past the cap even so: estimated below
        return self._simulated(state)

    def _simulated(self, state):
        unit, _, goal, loss, progression, _ = self._args
        for runs in (RUNS, RUNS // 10):
            played = past_the_wall.play_ledgers(self._setting, unit, progression, goal, loss,
                                                runs, MAX_BETS, self._rng, state=state)
            if played is not None:
                _, result, bets = played
                shares = np.bincount(result, minlength=4) / runs
                low, high = past_the_wall.wilson(int((result == 0).sum()), runs)
                return Chance(*(float(x) for x in shares), float(bets.mean()), "monte_carlo",
                              low, high, runs)
        return (f"too long to estimate from here: {RUNS // 10:,} sessions would play more than "
                f"{MAX_BETS:,} bets")


def text(r):
    """The chances as a round's line ends: won, lost, table limit, tied, and how they were had."""
    if isinstance(r, str):
        return "  (no odds from here)"
    line = (f"  {100 * r.won:>6.2f}% {100 * r.lost:>6.2f}% {100 * r.table_limit:>6.2f}% "
            f"{100 * r.tied:>6.2f}%")
    if r.method == "bounded":
        return line + f"  bounded: won {100 * r.low:.2f}-{100 * r.high:.2f}%"
    if r.method == "monte_carlo":
        return line + f"  Monte Carlo of {r.runs:,}: won {100 * r.low:.2f}-{100 * r.high:.2f}%"
    return line


HEADER = f"  {'won':>7} {'lost':>7} {'limit':>7} {'tied':>7}  (from here; exact unless labelled)"
