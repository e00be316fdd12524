"""Advise: the best plan open to the player, exactly. Every plan of a grid (base units the table's
chips can make, goals, loss limits, progressions) is solved exactly, on threads (the solves let go
of the interpreter lock); the best by chance of winning (ties to the smaller expected loss) is
shown beside the player's plan and the ceiling no plan can beat, with the frontier: the plans no
other plan beats on both chance and expected loss.

The grid is counted before anything is built (advise_grid: past its limit, one line that says
what to narrow), and --max-seconds bounds the whole command on the wall clock, the ceiling
included (advise_search): what is not solved by then is listed, and the advice is the best of
what was."""
import os
import sys
import time

import Spindrel

from . import advise_search
from . import ceiling as ceilings
from . import exact_odds, outcomes, past_the_wall, plan_choice
from ..console import field, money, section, short
from ..job import Refused
from ..storage import chart
from ..storage.io_faults import describe
from .advise_grid import Grid, grid, whole  # noqa: F401 - the grid's names, as callers know them
from .advise_search import best_of, frontier, solve_cell  # noqa: F401
from .outcome_table import chance_text, detail, pct, side_by_side
from .plan import progression_words, setting
from .progress import Progress

MAX_SECONDS = 60
# The player's plan is solved first, within this share of --max-seconds, then the ceiling within
# this share of what is left; the search has the rest.
PLAYER_SHARE = 0.5
CEILING_SHARE = 0.5
# Kept from the search for what follows it: the table, the frontier's outcomes, its chart (which
# loads matplotlib) and the JSON document, whose list of plans not solved grows with the grid; at
# most a third of --max-seconds.
REPORT_SECONDS = 0.6
REPORT_SECONDS_A_PLAN = 12e-6
# Plans not solved in time listed in the text (all of them are in --json).
UNSOLVED_SHOWN = 10


def cpus():
    """The CPUs this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def process_started():
    """time.monotonic() when this process began, so that the interpreter's own start counts in
    the budget too; None where the system does not say."""
    try:
        with open("/proc/self/stat") as f:
            ticks = int(f.read().rsplit(")", 1)[1].split()[19])
        age = time.clock_gettime(time.CLOCK_BOOTTIME) - ticks / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError, AttributeError):
        return None
    return time.monotonic() - age if 0 <= age < 3600 else None


def _threads(job):
    return getattr(job, "threads", None) or min(32, cpus())


def solve_ceiling(odds, place, goal, loss, deadline, max_states, what, chips=None):
    """The ceiling within `deadline` and the state budget, or the one-line reason it has none."""
    with Progress(1, "ceiling", unit="solves"):
        found = advise_search.bounded(
            lambda flag: ceilings.solve(odds, place, goal, loss, chips, max_states=max_states,
                                        **advise_search.cancel_of(odds, "ceiling_odds", flag)),
            deadline)
    return f"not solved within {what}" if found is None else found


def run(job):
    started = process_started() or getattr(job, "started", None) or time.monotonic()
    deadline = started + job.max_seconds
    what = f"--max-seconds {job.max_seconds:g}"
    place = setting(job)
    odds = exact_odds.load_odds()
    g = job.grid if getattr(job, "grid", None) is not None else grid(job)
    section("advise", f"{g.size:,} plans: {g.words()}; exact odds on a fair wheel, within "
                      f"{what}")
    now = time.monotonic()
    try:
        # The player's plan first, within half of the time.
        player = advise_search.bounded(
            lambda flag: past_the_wall.solve(advise_search.WithCancel(odds, flag), place,
                                             job.base_unit, job.progression, job.goal, job.loss,
                                             job.max_states, seed=job.seed),
            now + PLAYER_SHARE * max(0.0, deadline - now))
    except past_the_wall.TooCostly as e:
        raise Refused(str(e)) from None
    if player is None:
        player = f"not solved within {what}"
    now = time.monotonic()
    chips = ceilings.table_chips(job)
    ceiling = solve_ceiling(odds, place, job.goal, job.loss,
                            min(deadline, now + CEILING_SHARE * max(0.0, deadline - now)),
                            job.max_states, what, chips)

    def announce(estimate_s, threads):
        left = max(0.0, deadline - time.monotonic())
        print(f"advise: {g.size:,} exact solves on {_count(threads, 'thread')}, about "
              f"{_seconds(estimate_s)}" + (f"; past {what}, so it stops in {_seconds(left)} and "
                                           f"lists the plans it has not solved"
                                           if estimate_s > left else ""),
              file=sys.stderr, flush=True)
    report = min(REPORT_SECONDS + REPORT_SECONDS_A_PLAN * g.size, job.max_seconds / 3)
    s = advise_search.search(odds, place, g, job, threads=_threads(job), deadline=deadline - report,
                             progress=True, announce=announce)
    threads, seconds = s.threads, s.seconds
    front = [r.outcome(place) for r in s.frontier]
    # the best plan is on the frontier: no plan has a higher chance, none as high a smaller loss
    best = None if s.best is None else front[s.frontier.index(s.best)]
    past_cap, no_odds, never = len(s.past_cap), s.no_odds, s.never

    field("searched", f"{s.solved:,} exact solves in {_seconds(seconds)} on "
                      f"{_count(threads, 'thread')}: {len(s.plans) - never:,} plans that bet"
                      + (f", {never:,} that never bet" if never else "")
                      + (f", {past_cap:,} past the cap of {job.max_states:,} states (left out; "
                         f"--max-states)" if past_cap else "")
                      + (f", {no_odds:,} without exact odds" if no_odds else "")
                      + (f"; {len(s.allowed):,} within your constraints" if _constrained(job)
                         else ""))
    if s.unsolved:
        field("not solved", f"{len(s.unsolved):,} of the {g.size:,} plans, not reached within "
                            f"{what} (the best plan is the best of those solved):")
        for cell in s.unsolved[:UNSOLVED_SHOWN]:
            field("", _describe(cell[1], cell[0], cell[2], cell[3]))
        if len(s.unsolved) > UNSOLVED_SHOWN:
            field("", f"and {len(s.unsolved) - UNSOLVED_SHOWN:,} more (all of them: --json, "
                      f"\"unsolved\")")
    field("your plan", _describe(job.base_unit, job.progression, job.goal, job.loss) + ": "
          + (chance_text(player) if isinstance(player, outcomes.Outcome) and player.playable
             else "never bets" if isinstance(player, outcomes.Outcome) else f"no odds ({player})"))
    pairs, own = _pairs(place, s.allowed, player, job)
    if best is None and s.unsolved and not s.plans:
        field("best plan", f"none: no plan of the grid was solved within {what}")
    elif best is None:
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
    if (best is not None and (best.goal, best.max_loss) != (job.goal, job.loss)
            and time.monotonic() < deadline - report):
        other = solve_ceiling(odds, place, best.goal, best.max_loss, deadline - report,
                              job.max_states, what, chips)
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
    try:
        path = chart.draw_frontier(
            Spindrel.current_host().charts_dir, "Tollgrave-frontier",
            f"{g.size:,} plans from {job.balance} for +{'/'.join(map(str, g.goals))}, chance "
            f"against expected loss\nyour plan: base unit {job.base_unit}, progression "
            f"{progression_words(job)}",
            [(r.expected_loss, 100 * r.won) for r in s.allowed],
            [(r.expected_loss, 100 * r.won) for r in front],
            player=(player.expected_loss, 100 * player.won)
            if isinstance(player, outcomes.Outcome) and player.playable else None,
            best=(best.expected_loss, 100 * best.won) if best is not None else None,
            ceiling=None if isinstance(ceiling, str) else 100 * ceiling.chance)
    except OSError as e:
        # The advice stands; only its picture is lost, and the job says so once it has shown all.
        job.unsaved = (f"the frontier chart could not be written ({describe(e)}); the advice is "
                       f"shown in full, its chart is not saved")
    else:
        job.files["frontier"] = short(path)
    job.advice = {"player": player, "best": best, "frontier": front, "ceiling": ceiling,
                  "pairs": pairs, "own": own, "search": s, "grid": g}
    return job.advice


def _pairs(place, allowed, player, job):
    """Each (goal, loss limit)'s best plan and frontier, in money; in the player's own pair the
    player's plan stands unless a plan beats it. Also the Choice in the player's pair, or None.
    The search keeps the odds of every plan on its own pair's frontier."""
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


def _cell_json(cell):
    prog, unit, goal, loss = cell
    return {"base_unit": unit, "progression": list(prog), "goal": goal, "max_loss": loss}


def json_document(job):
    """solves, past_cap and unsolved together are every plan of the grid."""
    a = job.advice
    s = a["search"]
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
        "solves": s.solved,
        "past_cap": len(s.past_cap),
        "past_cap_plans": [_cell_json(c) for c in s.past_cap],
        "unsolved": [_cell_json(c) for c in s.unsolved],
        "threads": s.threads,
        "seconds": s.seconds,
        "estimate_seconds": s.estimate,
        "grid": a["grid"].as_json(),
        "files": dict(job.files),
    }
