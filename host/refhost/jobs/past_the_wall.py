"""A plan's outcome however large its chain: exact within --max-states; past it, the exact solve
with the rarest sessions dropped, whose dropped chance makes the answer an interval that holds the
exact value; past that, a Monte Carlo of the player's own ledger, labelled as such, with its 95%
interval; and a plan that not even that could finish in reasonable time is refused in one line
that says what to lower."""
import math
import time

import numpy as np

from . import no_odds, outcomes
from ..table.money import to_cents
from .exact_odds import Z95

# Sessions the Monte Carlo plays, and the most bets it plays in all before it gives up.
MC_RUNS = 10_000
MC_MAX_BETS = 200_000_000
# A few sessions first, to see what the whole would cost.
PILOT_RUNS = 200
# The bounded solve leaves out the states whose chance is below a threshold, the smallest first;
# an interval wider than MAX_WIDTH says too little, and the Monte Carlo is run instead.
DROP_STEPS = (1e-12, 1e-10, 1e-8)
MAX_WIDTH = 0.005


class TooCostly(Exception):
    """No method finishes in reasonable time; the message is one line that says what to lower."""


def solve(odds, setting, unit, progression, goal, max_loss, max_states, *, monte_carlo=True,
          seed=None):
    """An Outcome (method "exact", "bounded" or "monte_carlo"), or the one-line reason there is
    none. TooCostly when even a Monte Carlo is out of reach."""
    r = outcomes.exact(odds, setting, unit, progression, goal, max_loss, max_states)
    if not no_odds.past_the_cap(r):
        return r
    bounded = _bounded(odds, setting, unit, progression, goal, max_loss, max_states)
    if bounded is not None:
        return bounded
    if not monte_carlo:
        return r
    return simulate(setting, unit, progression, goal, max_loss, seed=seed)


def _bounded(odds, setting, unit, progression, goal, max_loss, max_states):
    for threshold in DROP_STEPS:
        try:
            r = odds.session_odds(unit, setting.balance, goal, max_loss, list(progression),
                                  setting.street_limit, max_states=max_states,
                                  drop_below=threshold)
        except ValueError:
            continue
        if r.dropped > MAX_WIDTH:
            return None
        # The money figures are those of the sessions kept; the chance of the rest is r.dropped.
        return outcomes.from_distribution(
            setting, unit, progression, goal, max_loss,
            (r.won, r.lost, r.table_limit, r.tied), r.expected_bets, r.final_balances,
            method="bounded", low=r.won, high=min(1.0, r.won + r.dropped))
    return None


def wilson(successes, n):
    """The 95% Wilson score interval of a share, as fractions."""
    if n == 0:
        return 0.0, 1.0
    p = successes / n
    z2 = Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n)
    return max(0.0, centre - half), min(1.0, centre + half)


def stakes_in_cents(unit, progression, reach):
    """The stake per street at each level, from the base level (-1) upward, in cents, up to the
    first past `reach` (the progression, then doubling)."""
    per_street = [to_cents(unit)]
    multipliers = list(progression)
    while per_street[-1] <= reach:
        m = multipliers[len(per_street) - 1] if len(per_street) - 1 < len(multipliers) else 2
        per_street.append(per_street[-1] * m)
    return per_street


def play_ledgers(setting, unit, progression, goal, max_loss, runs, max_bets, rng, state=None,
                 deadline=None):
    """`runs` sessions of the live ledger at once, in whole cents: (final balances in cents, the
    result of each: 0 won, 1 lost, 2 table limit, 3 tied, bets of each). None when they would
    take more than max_bets bets in all. `state`: (balance, peak, level) in money to go on from,
    as the live session keeps them (level -1: the base stake); the start by default. None too
    when time.monotonic() passes `deadline`."""
    start = to_cents(setting.balance)
    target = start + to_cents(goal)
    floor = start - to_cents(max_loss)
    limit = to_cents(setting.street_limit)
    per_street = np.array(stakes_in_cents(unit, progression, max(limit, target - floor)),
                          dtype=np.int64)
    top = len(per_street) - 1
    now, high, at = (start, start, 0) if state is None else (
        to_cents(state[0]), to_cents(state[1]), state[2] + 1)
    balance = np.full(runs, now, dtype=np.int64)
    peak = np.full(runs, high, dtype=np.int64)
    level = np.full(runs, at, dtype=np.int64)  # index into per_street: level + 1
    bets = np.zeros(runs, dtype=np.int64)
    live = np.arange(runs)
    spent = 0
    while live.size:
        s = per_street[np.minimum(level[live], top)]
        going = (balance[live] < target) & (balance[live] - 9 * s >= floor) & (s <= limit)
        live, s = live[going], s[going]
        if not live.size:
            break
        spent += live.size
        if spent > max_bets or (deadline is not None and time.monotonic() > deadline):
            return None
        bets[live] += 1
        won = rng.random(live.size) < 27 / 37
        after = balance[live] - 9 * s
        new = np.where(won, after + 12 * s, after)
        raised = won & (new >= peak[live])
        balance[live] = new
        peak[live] = np.where(raised, new, peak[live])
        level[live] = np.where(raised, 0, np.where(won, level[live], level[live] + 1))
    s = per_street[np.minimum(level, top)]
    result = np.where(balance >= target, 0,
                      np.where((balance - 9 * s < floor) & (balance != start), 1,
                               np.where(s > limit, 2, 3)))
    return balance, result, bets


def simulate(setting, unit, progression, goal, max_loss, *, runs=MC_RUNS, seed=None):
    """A Monte Carlo Outcome of the player's own ledger; TooCostly before a long run."""
    rng = np.random.default_rng(seed)
    pilot = play_ledgers(setting, unit, progression, goal, max_loss, PILOT_RUNS,
                         MC_MAX_BETS // 50, rng)
    if pilot is None or pilot[2].mean() * runs > MC_MAX_BETS:
        mean = "more than " + f"{MC_MAX_BETS // 50 // PILOT_RUNS:,}" if pilot is None \
            else f"about {pilot[2].mean():,.0f}"
        raise TooCostly(f"base unit {unit} from a balance of {setting.balance:,} takes {mean} bets "
                        f"a session: too many to solve or simulate; lower the balance, the goal or "
                        f"the loss limit, or raise the base unit")
    balance, result, bets = play_ledgers(setting, unit, progression, goal, max_loss, runs,
                                         MC_MAX_BETS, rng)
    counts = np.bincount(result, minlength=4) / runs
    values, times = np.unique(balance, return_counts=True)
    finals = [(int(c) / 100, n / runs) for c, n in zip(values, times)]
    won = int((result == 0).sum())
    return outcomes.from_distribution(
        setting, unit, progression, goal, max_loss, tuple(float(x) for x in counts),
        float(bets.mean()), finals, method="monte_carlo", runs=runs, interval=wilson(won, runs))
