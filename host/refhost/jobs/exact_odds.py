"""Exact odds for the planner and the player, from tollgrave_odds, on the fair wheel the reference
host spins: the chance the engine's estimate measures, and what the player's own progression faces
at the table's limit per street."""
import importlib
import math
import time
from dataclasses import dataclass

import Spindrel

from . import no_odds
from ..job import MAX_STATES, JobError
from ..table import catalog as tables

Z95 = 1.959964
# The chance map: this many goals times this many loss limits.
MAP_SIZE = 20
# A candidate past MAX_STATES states (--max-states), or a cell of the map past a quarter of it, is
# left out rather than waited for.


def __getattr__(name):
    # RUNS, the sessions behind every estimate of the engine, is the odds module's number.
    if name == "RUNS":
        return load_odds().RUNS_PER_ESTIMATE
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def load_odds():
    try:
        return importlib.import_module("tollgrave_odds")
    except ImportError as e:
        raise JobError(f"the exact odds module tollgrave_odds cannot load ({e}); build it with "
                       "scripts/dev-install") from None


def round_seconds(casino, table):
    """How long one round of the table lasts: betting open, then the spin."""
    spec = tables.spec_for(casino, table)
    return spec.betting_window + spec.spin_time


def street_limit(casino, table):
    return Spindrel.max_bets(casino, table)[2]


def chance(odds, unit, balance, goal, loss):
    """Exact chance (percent) that Tollgrave_Simulator reaches the goal; None past the cap."""
    try:
        return 100 * odds.simulator_odds(unit, balance, goal, loss, max_states=MAX_STATES).win
    except ValueError:
        return None


@dataclass
class PlayerOdds:
    """What a live session with the player's progression faces, exactly."""
    won: float
    lost: float
    table_limit: float
    tied: float
    bets: float          # expected bets
    seconds: float       # expected time at the table
    balance: float       # expected final balance
    loss: float          # expected loss: start minus expected final balance
    final_balances: list


def session_odds(odds, unit, balance, goal, loss, progression, limit):
    """The exact odds of a live session with this progression, solved within MAX_STATES; the
    one-line reason (a str) when there are none: past the cap, or a plan without exact odds."""
    try:
        return odds.session_odds(unit, balance, goal, loss, list(progression), limit,
                                 max_states=MAX_STATES)
    except ValueError as e:
        return no_odds.reason(e)


def player_odds(odds, job, unit, progression):
    """PlayerOdds for `unit`, or the one-line reason there are none."""
    limit = street_limit(job.casino, job.table)
    r = session_odds(odds, unit, job.balance, job.goal, job.loss, progression, limit)
    if isinstance(r, str):
        return r
    # The round running when the session starts goes by without a bet; each bet is one round.
    seconds = (r.expected_bets + 1) * round_seconds(job.casino, job.table)
    return PlayerOdds(r.won, r.lost, r.table_limit, r.tied, r.expected_bets, seconds,
                      r.expected_balance, job.balance - r.expected_balance, r.final_balances)


def noise(p, q, n=None):
    """Half-width, in points, of the 95% spread of the difference of two estimates of n runs
    (by default the engine's runs per estimate)."""
    n = load_odds().RUNS_PER_ESTIMATE if n is None else n
    p, q = p / 100, q / 100
    return 100 * Z95 * math.sqrt((p * (1 - p) + q * (1 - q)) / n)


def best_exact(rows):
    """Index of the first candidate with the highest exact chance; rows: (unit, estimate, exact)."""
    best = None
    for i, (_, _, exact) in enumerate(rows):
        if exact is not None and (best is None or exact > rows[best][2]):
            best = i
    return best


def verdict(rows, best, engine_unit):
    """One line comparing the engine's pick with the pick by exact chance."""
    unit, _, exact = rows[best]
    engine = next((r for r in rows if r[0] == engine_unit), None)
    if engine_unit == unit:
        return "the same as the pick by exact chance"
    if engine is None or engine[2] is None:
        return "a candidate without exact odds"
    gap = exact - engine[2]
    spread = noise(exact, engine[2])
    if gap <= spread:
        return (f"exact {engine[2]:.2f}%, {gap:.2f} points below {unit}: a difference within "
                f"the noise of two estimates (+-{spread:.2f} points)")
    return (f"exact {engine[2]:.2f}%, {gap:.2f} points below {unit}: more than the noise of two "
            f"estimates (+-{spread:.2f} points)")


def chance_map(odds, job, unit, progression, progress=None, max_states=MAX_STATES // 4):
    """The player's exact chance of reaching the goal over MAP_SIZE goals x MAP_SIZE loss limits
    around the chosen ones: (goals, losses, chances[loss][goal] in percent, or nan for a cell past
    max_states, seconds). ``progress``, when given, is advanced by one per cell.

    A higher goal and a lower loss floor only let a session go on where it would have stopped, so
    a cell's chain holds the chain of every cell with no higher goal and no larger loss limit: a
    cell beyond one past the cap is past it too, and is not solved again to find that out."""
    limit = street_limit(job.casino, job.table)
    goals = _grid(job.goal, None)
    losses = _grid(job.loss, job.balance)
    started = time.perf_counter()
    chances = []
    past = []   # (goal, loss) of the cells past the cap
    for loss in losses:
        row = []
        for goal in goals:
            if any(g <= goal and lo <= loss for g, lo in past):
                row.append(math.nan)
            else:
                try:
                    r = odds.session_odds(unit, job.balance, goal, loss, progression, limit,
                                          max_states=max_states)
                    row.append(100 * r.won)
                except no_odds.StateLimitError:
                    row.append(math.nan)
                    past.append((goal, loss))
                except ValueError:
                    row.append(math.nan)
            if progress is not None:
                progress.advance()
        chances.append(row)
    return goals, losses, chances, time.perf_counter() - started


def _grid(chosen, ceiling):
    """MAP_SIZE amounts from a tenth of `chosen` to twice it (at most `ceiling`), in cents."""
    top = 2 * chosen if ceiling is None else min(2 * chosen, ceiling)
    step = top / MAP_SIZE
    return [round(step * (i + 1), 2) for i in range(MAP_SIZE)]
