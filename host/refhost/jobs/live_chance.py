"""The chance of each result from where a session stands, round by round: the host's ledger
(jobs/ledger.py) follows the rounds it sees, and tollgrave_odds.session_odds is asked from the
balance, peak and level it stands at. Where that chain is past the cap, the rarest states are left
out and the chance is an interval that holds the exact value; where even that is past it, a short
Monte Carlo of the ledger from there gives a labelled estimate. Each round is tried afresh, from
the exact solve down, so one hard round does not darken the rest."""
import copy
import time
from dataclasses import dataclass

import numpy as np

from . import no_odds, outcomes, past_the_wall
from .ledger import Ledger

# A round's solve is asked for at most this many states: a round must not wait on it.
MAX_STATES = 250_000
# The bounded solve's threshold, and the widest interval worth showing.
DROP_BELOW = 1e-8
MAX_WIDTH = 0.005
# A round's Monte Carlo: sessions played from the round's state, the most bets it plays in all
# and the longest it may take.
RUNS = 1000
MAX_BETS = 2_000_000
MC_SECONDS = 0.05
# A method that failed is tried again after 1, 2, 4, ... rounds, at most this many: a failed try
# costs tens of milliseconds, and a session of thousands of rounds must not wait on them.
MOST_ROUNDS_SKIPPED = 32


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
        self._skip = {"solve": [0, 1], "estimate": [0, 1]}   # rounds to skip, the next gap

    def __copy__(self):
        # A copy follows its own rounds from here: its ledger and its skips are its own.
        twin = object.__new__(type(self))
        twin.__dict__.update(self.__dict__)
        twin.ledger = copy.copy(self.ledger)
        twin._skip = {k: list(v) for k, v in self._skip.items()}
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

    def _due(self, method):
        skip = self._skip[method]
        if skip[0]:
            skip[0] -= 1
            return False
        return True

    def _worked(self, method, found):
        skip = self._skip[method]
        if found is None:
            skip[0], skip[1] = skip[1], min(2 * skip[1], MOST_ROUNDS_SKIPPED)
        else:
            skip[0], skip[1] = 0, 1
        return found

    def odds(self):
        state = self.ledger.start()
        if self._due("solve"):
            found = self._worked("solve", self._solved(state))
            if found is not None:
                return found
        if self._due("estimate"):
            found = self._worked("estimate", self._simulated(state))
            if found is not None:
                return found
        return "not estimated this round: the chance from here takes too long to find"

    def _solved(self, state):
        """Exact, or bounded with the rarest states left out; None past the cap either way (a
        refusal of another kind is its reason, a str)."""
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
        except ValueError:
            return None
        if r.dropped > MAX_WIDTH:
            return None
        return Chance(r.won, r.lost, r.table_limit, r.tied, r.expected_bets, "bounded", r.won,
                      min(1.0, r.won + r.dropped))

    def _simulated(self, state):
        unit, _, goal, loss, progression, _ = self._args
        played = past_the_wall.play_ledgers(self._setting, unit, progression, goal, loss, RUNS,
                                            MAX_BETS, self._rng, state=state,
                                            deadline=time.monotonic() + MC_SECONDS)
        if played is None:
            return None
        _, result, bets = played
        shares = np.bincount(result, minlength=4) / RUNS
        low, high = past_the_wall.wilson(int((result == 0).sum()), RUNS)
        return Chance(*(float(x) for x in shares), float(bets.mean()), "monte_carlo", low, high,
                      RUNS)


def text(r):
    """The chances as a round's line ends: won, lost, table limit, tied, and how they were had."""
    if isinstance(r, str):
        return "  (not estimated this round)" if r.startswith("not estimated") \
            else "  (no odds from here)"
    line = (f"  {100 * r.won:>6.2f}% {100 * r.lost:>6.2f}% {100 * r.table_limit:>6.2f}% "
            f"{100 * r.tied:>6.2f}%")
    if r.method == "bounded":
        return line + f"  bounded: won {100 * r.low:.2f}-{100 * r.high:.2f}%"
    if r.method == "monte_carlo":
        return line + f"  Monte Carlo of {r.runs:,}: won {100 * r.low:.2f}-{100 * r.high:.2f}%"
    return line


HEADER = f"  {'won':>7} {'lost':>7} {'limit':>7} {'tied':>7}  (from here; exact unless labelled)"
