"""The chance of each result from where a session stands, round by round: the host follows the
session's ledger from the rounds it sees (balance, peak and level, as the live session keeps
them) and asks tollgrave_odds.session_odds from that state. Where that chain is past the cap, the
rarest states are left out and the chance is an interval that holds the exact value; where even
that is past it, a short Monte Carlo of the ledger from there gives a labelled estimate. Each
round is tried afresh, from the exact solve down, so one hard round does not darken the rest."""
from dataclasses import dataclass

import numpy as np

from . import outcomes, past_the_wall
from ..table.money import from_cents, to_cents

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
                 max_states=MAX_STATES, seed=None):
        self._odds = odds
        self._args = (base_unit, balance, goal, loss, list(progression), street_limit)
        self._max_states = min(max_states, MAX_STATES)
        self._setting = outcomes.Setting(balance=balance, street_limit=street_limit,
                                         round_seconds=0)
        self._rng = np.random.default_rng(seed)
        self.balance = round(balance, 2)
        self.peak = self.balance
        self.level = -1        # the base stake; one up after each loss, back on a new peak

    def after(self, stake, won):
        """Moves the ledger on by one round (stake None: no bet), then the chance from there:
        a Chance, or the one-line reason there is none."""
        if stake is not None and stake > 0:
            # in cents, as the table pays: a win returns 12/9 of the stake
            after_bet = to_cents(self.balance) - to_cents(stake)
            if won:
                balance = from_cents(after_bet + to_cents(stake) * 12 // 9)
                if balance >= self.peak:
                    self.peak, self.level = balance, -1
                self.balance = balance
            else:
                self.balance = from_cents(after_bet)
                self.level += 1
        return self.odds()

    def odds(self):
        state = (self.balance, self.peak, self.level)
        try:
            r = self._odds.session_odds(*self._args, max_states=self._max_states, start=state)
            return Chance(r.won, r.lost, r.table_limit, r.tied, r.expected_bets)
        except self._odds.StateLimitError:
            pass
        except ValueError as e:
            return str(e)
        try:
            r = self._odds.session_odds(*self._args, max_states=self._max_states, start=state,
                                        drop_below=DROP_BELOW)
            if r.dropped <= MAX_WIDTH:
                return Chance(r.won, r.lost, r.table_limit, r.tied, r.expected_bets, "bounded",
                              r.won, min(1.0, r.won + r.dropped))
        except ValueError:
            pass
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
