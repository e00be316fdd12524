"""Advise: the best plan open to the player, exactly. Every plan of a grid (base units the table's
chips can make, goals, loss limits, progressions) is solved exactly, on threads (the solves let go
of the interpreter lock); the best by chance of winning (ties to the smaller expected loss) is
shown beside the player's plan and the ceiling no plan can beat, with the frontier: the plans no
other plan beats on both chance and expected loss."""
import itertools
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass

import Spindrel

from . import ceiling as ceilings
from . import exact_odds, no_odds, outcomes, past_the_wall, plan_choice
from ..console import field, money, section, short
from ..job import Refused
from ..storage import chart
from ..table import catalog as tables
from ..table.chips import can_lay
from ..table.money import from_cents, to_cents
from .outcome_table import chance_text, detail, pct, side_by_side
from .plan import progression_words, setting
from .plan_choice import frontier
from .progress import Progress

# The default grid: loss limits from a fifth of the player's to the player's own, the player's
# goal, and progressions of up to FAMILY_LENGTH multipliers of 1 to FAMILY_TOP.
LOSS_STEPS = (0.2, 0.4, 0.6, 0.8, 1.0)
FAMILY_LENGTH = 2
FAMILY_TOP = 4
MAX_SECONDS = 60
# Solves timed before the search, to say how long it will take; solves longer than LONG_SOLVE
# seconds run side by side on the threads.
SAMPLE = 24
LONG_SOLVE = 0.005


@dataclass
class Grid:
    units: list
    goals: list
    losses: list
    progressions: list

    @property
    def size(self):
        return len(self.units) * len(self.goals) * len(self.losses) * len(self.progressions)

    def cells(self):
        return itertools.product(self.progressions, self.units, self.goals, self.losses)

    def words(self):
        return (f"{len(self.units)} base units x {len(self.goals)} goals x {len(self.losses)} loss "
                f"limits x {len(self.progressions)} progressions")


def whole(cents):
    """An amount of cents as the host's form would hand it over: an int when it is whole."""
    return cents // 100 if cents % 100 == 0 else from_cents(cents)


@dataclass(frozen=True, slots=True)
class Solved:
    """What the search weighs of one plan, from its exact odds; the plan in money (an Outcome)
    is made only for the plans shown."""
    base_unit: object
    progression: list
    goal: object
    max_loss: object
    won: float
    expected_loss: float
    seconds: float
    playable: bool
    odds: object        # tollgrave_odds.SessionOdds

    def outcome(self, place):
        r = self.odds
        return outcomes.from_distribution(place, self.base_unit, self.progression, self.goal,
                                          self.max_loss, (r.won, r.lost, r.table_limit, r.tied),
                                          r.expected_bets, r.final_balances)


def solve_cell(odds, place, cell, max_states):
    """A Solved plan of the grid, or the one-line reason it has no exact odds."""
    prog, unit, goal, loss = cell
    try:
        r = odds.session_odds(unit, place.balance, goal, loss, prog, place.street_limit,
                              max_states=max_states)
    except ValueError as e:
        return no_odds.reason(e)
    return Solved(unit, prog, goal, loss, r.won, place.balance - r.expected_balance,
                  (r.expected_bets + 1) * place.round_seconds, r.expected_bets > 0, r)


def best_of(plans):
    """The best plan by chance of winning, ties to the smaller expected loss; None for none."""
    playable = [p for p in plans if p.playable]
    return max(playable, key=lambda p: (p.won, -p.expected_loss), default=None)


def chip_units(chips, low, high):
    """Every amount from low to high, in cents, that the chips make exactly."""
    return [whole(c) for c in range(max(1, to_cents(low)), to_cents(high) + 1)
            if can_lay(chips, from_cents(c))]


def family(length, top):
    """Every progression of at most `length` multipliers, each from 1 to `top`."""
    multipliers = range(1, top + 1)
    return [list(p) for n in range(length + 1) for p in itertools.product(multipliers, repeat=n)]


def grid(job):
    spec = tables.spec_for(job.casino, job.table)
    if job.units is not None:
        units = job.units
        bad = [u for u in units if not can_lay(spec.chips, u)]
        if bad:
            raise Refused(f"--units {bad[0]} cannot be laid with the chips of {job.casino} "
                          f"{job.table} ({', '.join(map(str, spec.chips))})")
    else:
        low, high = job.unit_range or (min(spec.base_units), max(spec.base_units))
        units = chip_units(spec.chips, low, high)
        if not units:
            raise Refused(f"--unit-range {low}:{high} holds no amount the chips of {job.casino} "
                          f"{job.table} make")
    goals = job.goals or [job.goal]
    losses = job.losses or sorted({whole(to_cents(job.loss * s)) for s in LOSS_STEPS} - {0})
    for loss in losses:
        if loss > job.balance:
            raise Refused(f"--losses {loss} is more than the balance {job.balance}")
    if job.progressions is not None:
        progressions = job.progressions
    else:
        progressions = family(*(job.family or (FAMILY_LENGTH, FAMILY_TOP)))
    if job.progression not in progressions:
        progressions = [job.progression] + progressions
    return Grid(sorted(set(units)), sorted(set(goals)), sorted(set(losses)), progressions)


def _allowed(o, job):
    """The player's constraints: a largest loss limit, a largest expected loss, a longest time."""
    return (o.playable
            and (job.max_loss_limit is None or o.max_loss <= job.max_loss_limit)
            and (job.max_expected_loss is None or o.expected_loss <= job.max_expected_loss)
            and (job.max_hours is None or o.seconds <= job.max_hours * 3600))


def _threads(job):
    return getattr(job, "threads", None) or min(32, os.cpu_count() or 1)


def estimate(odds, place, cells, job):
    """Seconds the search will take, and the threads it runs on, from a few solves spread over
    the grid. A small solve keeps the interpreter lock (letting go would cost more than it), so
    only long ones run side by side; short ones run one after another, without a pool."""
    step = max(1, len(cells) // SAMPLE)
    sample = cells[::step][:SAMPLE]
    started = time.perf_counter()
    done = 0
    for cell in sample:
        solve_cell(odds, place, cell, job.max_states)
        done += 1
        if time.perf_counter() - started > 2:
            break
    per_solve = (time.perf_counter() - started) / done
    side_by_side = _threads(job) if per_solve > LONG_SOLVE else 1
    return per_solve * len(cells) / side_by_side, side_by_side


class _Unshown:
    """Progress nobody is shown (the web host's searches)."""
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def advance(self, n=1):
        pass


@dataclass
class Search:
    results: list       # per cell: a Solved, or the reason it has none
    seconds: float
    plans: list         # the Solved ones
    allowed: list       # those within the constraints
    best: object        # an Outcome, or None
    frontier: list      # Outcomes, by expected loss
    past_cap: int
    no_odds: int
    never: int


def search(odds, place, cells, job, threads, progress=False):
    """Every cell solved exactly (on `threads` threads when more than one), then the best plan
    within the job's constraints and the frontier, in money."""
    started = time.perf_counter()
    results = []

    def one(cell):
        return solve_cell(odds, place, cell, job.max_states)
    with (Progress(len(cells), "advise", unit="solves") if progress else _Unshown()) as shown:
        if threads == 1:
            for cell in cells:
                results.append(one(cell))
                shown.advance()
        else:
            with ThreadPoolExecutor(max_workers=threads) as pool:
                for r in pool.map(one, cells, chunksize=max(1, len(cells) // (64 * threads))):
                    results.append(r)
                    shown.advance()
    seconds = time.perf_counter() - started
    plans = [r for r in results if isinstance(r, Solved)]
    past_cap = sum(1 for r in results if no_odds.past_the_cap(r))
    allowed = [r for r in plans if _allowed(r, job)]
    best = best_of(allowed)
    on_front = frontier(allowed)
    front = [r.outcome(place) for r in on_front]
    # the best plan is on the frontier: no plan has a higher chance, none as high a smaller loss
    best = None if best is None else front[on_front.index(best)]
    return Search(results, seconds, plans, allowed, best, front, past_cap,
                  len(results) - len(plans) - past_cap, sum(1 for r in plans if not r.playable))


def run(job):
    place = setting(job)
    odds = exact_odds.load_odds()
    g = grid(job)
    cells = list(g.cells())
    section("advise", f"{g.size:,} plans: {g.words()}; exact odds on a fair wheel")
    estimate_s, threads = estimate(odds, place, cells, job)
    print(f"advise: {g.size:,} exact solves on {_count(threads, 'thread')}, about "
          f"{_seconds(estimate_s)}", file=sys.stderr, flush=True)
    if estimate_s > job.max_seconds:
        raise Refused(f"the search takes {g.size:,} solves, about {_seconds(estimate_s)}, past "
                      f"--max-seconds {job.max_seconds:g}; narrow --units, --unit-range, --goals, "
                      f"--losses or --progressions, or raise --max-seconds")
    try:
        player = past_the_wall.solve(odds, place, job.base_unit, job.progression, job.goal,
                                     job.loss, job.max_states, seed=job.seed)
    except past_the_wall.TooCostly as e:
        raise Refused(str(e)) from None
    s = search(odds, place, cells, job, threads, progress=True)
    results, seconds, plans, allowed, best, front = (s.results, s.seconds, s.plans, s.allowed,
                                                     s.best, s.frontier)
    past_cap, no_odds, never = s.past_cap, s.no_odds, s.never
    ceiling = ceilings.solve(odds, place, job.goal, job.loss, chips=ceilings.table_chips(job))

    field("searched", f"{len(results):,} exact solves in {_seconds(seconds)} on "
                      f"{_count(threads, 'thread')}: {len(plans) - never:,} plans that bet"
                      + (f", {never:,} that never bet" if never else "")
                      + (f", {past_cap:,} past the cap of {job.max_states:,} states (left out; "
                         f"--max-states)" if past_cap else "")
                      + (f", {no_odds:,} without exact odds" if no_odds else "")
                      + (f"; {len(allowed):,} within your constraints" if _constrained(job)
                         else ""))
    field("your plan", _describe(job.base_unit, job.progression, job.goal, job.loss) + ": "
          + (chance_text(player) if isinstance(player, outcomes.Outcome) and player.playable
             else "never bets" if isinstance(player, outcomes.Outcome) else f"no odds ({player})"))
    pairs, own = _pairs(place, allowed, player, job)
    if best is None:
        field("best plan", "none: no plan of the grid bets" + (" within your constraints"
                                                                 if _constrained(job) else ""))
    else:
        field("best plan", "over the whole grid, "
              + _describe(best.base_unit, best.progression, best.goal, best.max_loss)
              + f": {chance_text(best)}")
        if (best.goal, best.max_loss) != (job.goal, job.loss):
            field("", "(a best over other goals or loss limits than yours: each pair's best is "
                      "below)")
    pick = own.pick if own is not None else None
    field("ceiling", ceilings.line(player, pick, ceiling, job.goal, job.loss))
    if best is not None and (best.goal, best.max_loss) != (job.goal, job.loss):
        other = ceilings.solve(odds, place, best.goal, best.max_loss,
                              chips=ceilings.table_chips(job))
        if not isinstance(other, str):
            field("", f"ceiling at the best plan's goal {best.goal} and loss limit "
                      f"{best.max_loss}: {pct(other.chance)}")
    _beside_yours(job, player, own, best)
    _pairs_report(pairs, job)
    print()
    print("  frontier over the whole grid: no other plan has both a higher chance and a smaller "
          "expected loss")
    _frontier_table(front, best, player)
    if best is not None:
        print()
        field("best plan", "over the whole grid, " + _describe(best.base_unit, best.progression,
                                                                best.goal, best.max_loss)
              + " in money:")
        detail(best, job.balance, job.currency)
    path = chart.draw_frontier(
        Spindrel.current_host().charts_dir, "Tollgrave-frontier",
        f"{g.size:,} plans from {job.balance} for +{'/'.join(map(str, g.goals))}, chance against "
        f"expected loss\nyour plan: base unit {job.base_unit}, progression "
        f"{progression_words(job)}",
        [(r.expected_loss, 100 * r.won) for r in allowed],
        [(r.expected_loss, 100 * r.won) for r in front],
        player=(player.expected_loss, 100 * player.won)
        if isinstance(player, outcomes.Outcome) and player.playable else None,
        best=(best.expected_loss, 100 * best.won) if best is not None else None,
        ceiling=None if isinstance(ceiling, str) else 100 * ceiling.chance)
    job.files["frontier"] = short(path)
    job.advice = {"player": player, "best": best, "frontier": front, "ceiling": ceiling,
                  "pairs": pairs, "own": own,
                  "solves": len(results), "threads": threads, "seconds": seconds,
                  "past_cap": past_cap, "grid": g}
    return job.advice


def _pairs(place, allowed, player, job):
    """Each (goal, loss limit)'s best plan and frontier, in money; in the player's own pair the
    player's plan stands unless a plan beats it. Also the Choice in the player's pair, or None."""
    pairs, own = [], None
    for p in plan_choice.per_pair(allowed):
        best = p.best.outcome(place)
        front = [best if o is p.best else o.outcome(place) for o in p.frontier]
        if (p.goal, p.max_loss) == (job.goal, job.loss):
            own = plan_choice.choose(player, [best])
            best = own.pick
        pairs.append(plan_choice.Pair(p.goal, p.max_loss, best, front))
    return pairs, own


def _beside_yours(job, player, own, best):
    """The best of the player's pair and the best over the grid beside the player's plan, in
    money, with each measure they are worse on and whether their figures can be told apart."""
    if not (isinstance(player, outcomes.Outcome) and player.playable):
        return
    columns = [("your plan", player)]
    if own is not None and own.pick is not None:
        if own.stands:
            field("your pair", f"goal {job.goal}, loss limit {job.loss}: your plan stands; no "
                               f"plan of the grid with them beats it on the chance of the goal")
        else:
            columns.append(("best for your goal+loss", own.pick))
            worse = plan_choice.worse_on(own.pick, player)
            field("your pair", f"best for goal {job.goal}, loss limit {job.loss}: "
                               + _describe(own.pick.base_unit, own.pick.progression,
                                           own.pick.goal, own.pick.max_loss)
                               + (f"; but {plan_choice.worse_words(worse)}" if worse else ""))
        noise = plan_choice.noise_words(own.pick, own.runner_up if own.stands else player,
                                        lambda o: "your plan" if o is player else "its best")
        if noise:
            field("noise", noise)
    if best is not None and all(_key(best) != _key(o) for _, o in columns):
        columns.append(("best over the grid", best))
        worse = plan_choice.worse_on(best, player)
        if worse:
            field("grid's best", f"beside your plan: {plan_choice.worse_words(worse)}")
    if len(columns) > 1:
        print()
        side_by_side(columns)


def _key(o):
    return o.base_unit, tuple(o.progression), o.goal, o.max_loss


# Pairs whose frontier is printed in full; past it, the frontiers are in --json.
FRONTIERS_SHOWN = 6


def _pairs_report(pairs, job):
    if len(pairs) < 2:
        return
    print()
    print(f"  best per goal and loss limit ({len(pairs):,} pairs; a higher chance of an easier "
          f"goal is no better plan)")
    print(f"  {'goal':>8}  {'loss lim.':>9}  {'base unit':>9}  {'progression':<12} {'won':>7}  "
          f"{'exp. loss':>9}  {'median':>9}  {'5% worst':>9}")
    for p in pairs:
        o = p.best
        mark = "  <- your goal and loss limit" if (p.goal, p.max_loss) == (job.goal,
                                                                          job.loss) else ""
        print(f"  {money(p.goal):>8}  {money(p.max_loss):>9}  {o.base_unit:>9}  "
              f"{','.join(map(str, o.progression)) or '(none)':<12} {pct(o.won):>7}  "
              f"{money(o.expected_loss):>9}  {money(o.median_balance):>9}  "
              f"{money(o.p5_balance):>9}{mark}")
    if len(pairs) > FRONTIERS_SHOWN:
        print("  (the frontier within each pair is in --json: frontier_per_pair)")
        return
    for p in pairs:
        print()
        print(f"  frontier for goal {money(p.goal)}, loss limit {money(p.max_loss)}:")
        _frontier_table(p.frontier, p.best, None)


def _constrained(job):
    return any(x is not None for x in (job.max_loss_limit, job.max_expected_loss, job.max_hours))


def _describe(unit, progression, goal, loss):
    return (f"base unit {unit}, progression {','.join(map(str, progression)) or '(none)'}, "
            f"goal {goal}, loss limit {loss}")


def _frontier_table(front, best, player):
    print(f"  {'base unit':>9}  {'progression':<12} {'goal':>8}  {'loss lim.':>9}  {'won':>7}  "
          f"{'exp. loss':>9}  {'below':>7}  {'bets':>7}  {'at table':>8}")
    for r in front:
        mark = "  <- best" if r is best else ""
        if isinstance(player, outcomes.Outcome) and (r.base_unit, r.progression, r.goal,
                                                     r.max_loss) == (player.base_unit,
                                                                     player.progression,
                                                                     player.goal, player.max_loss):
            mark += "  <- your plan"
        print(f"  {r.base_unit:>9}  {','.join(map(str, r.progression)) or '(none)':<12} "
              f"{money(r.goal):>8}  {money(r.max_loss):>9}  {pct(r.won):>7}  "
              f"{money(r.expected_loss):>9}  {pct(r.below_start):>7}  {r.expected_bets:>7.1f}  "
              f"{Spindrel.format_time(round(r.seconds)):>8}{mark}")


def _count(n, word):
    return f"{n:,} {word}" + ("" if n == 1 else "s")


def _seconds(s):
    return f"{s * 1000:.0f} ms" if s < 1 else f"{s:.1f} s"


def _plan_json(o):
    return o.as_json() if isinstance(o, outcomes.Outcome) else {"method": None, "skipped": o}


def _pair_best_json(p, a):
    doc = p.best.as_json()
    own = a["own"]
    if own is not None and p.best is own.pick:
        doc["stands"] = own.stands
        sep = plan_choice.separable(own.pick, [own.runner_up] if own.runner_up else [])
        if sep is not None:
            doc["separable"] = sep
    return doc


def json_document(job):
    a = job.advice
    g = a["grid"]
    return {
        "player": _plan_json(a["player"]),
        "best": None if a["best"] is None else a["best"].as_json(),
        "frontier": [r.as_json() for r in a["frontier"]],
        "best_per_pair": [_pair_best_json(p, a) for p in a["pairs"]],
        "frontier_per_pair": [{"goal": p.goal, "max_loss": p.max_loss,
                               "frontier": [o.as_json() for o in p.frontier]}
                              for p in a["pairs"]],
        "ceiling": ceilings.as_json(a["ceiling"], job.goal, job.loss, ceilings.table_chips(job),
                                    setting(job).street_limit),
        "solves": a["solves"],
        "threads": a["threads"],
        "seconds": a["seconds"],
        "past_cap": a["past_cap"],
        "grid": {"units": g.units, "goals": g.goals, "losses": g.losses,
                 "progressions": g.progressions},
        "files": dict(job.files),
    }
