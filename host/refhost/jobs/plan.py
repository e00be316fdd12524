"""Plan: the engine's estimate for the chosen base unit and its pick among the table's candidates,
each beside its exact chance; the pick by exact chance; the exact odds of the player's own
progression per candidate; and the charts of the chosen plan."""
import contextlib
import io
import math

import Quantara
import Spindrel

from . import exact_odds
from ..job import JobError
from ..console import field, money, section, short
from ..storage import chart
from ..storage.io_faults import describe
from .engine_loader import load_engine
from .exact_odds import RUNS, Z95
from .progress import Progress


def interval95(percentage, n=RUNS):
    """Wilson score interval, in percent, for a share measured over n runs."""
    p = percentage / 100
    z2 = Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n)
    return max(0.0, 100 * (centre - half)), min(100.0, 100 * (centre + half))


def _quietly(progress, runs, fn, *args):
    # The engine prints a "Please wait" line per estimate; the table below says it all.
    try:
        with contextlib.redirect_stdout(io.StringIO()), progress.counting(load_engine(), runs):
            return fn(*args)
    except Exception as e:  # one line for the user, as for the session
        raise JobError(f"{fn.__name__} failed: {type(e).__name__}: {e}") from e


def _why_skipped(unit, job):
    # The engine's own test, in its order: a candidate above a limit is not simulated.
    for limit, name in ((job.goal, "goal"), (job.balance, "balance"), (job.loss, "loss limit")):
        if not unit <= limit:
            return f"above the {name}"
    return None


def run(job):
    section("plan", f"{RUNS:,} simulated sessions per estimate; exact odds on a fair wheel")
    engine = load_engine()
    odds = exact_odds.load_odds()
    if job.seed is not None:
        Quantara.reseed(job.seed)
    candidates = Spindrel.get_base_units(job.casino, job.table, job.currency)
    skipped = [_why_skipped(unit, job) for unit in candidates]
    simulated = sum(1 for why in skipped if why is None)
    # The chosen unit, each candidate within the limits, then the engine's search over them again.
    with Progress(RUNS * (1 + 2 * simulated), "plan") as progress:
        chosen = _quietly(progress, RUNS, engine.Tollgrave_Percentage, job.base_unit, job.balance,
                          job.goal, job.loss)
        rows = []
        for unit, why in zip(candidates, skipped):
            pct = None if why else _quietly(progress, RUNS, engine.Tollgrave_Percentage, unit,
                                            job.balance, job.goal, job.loss)
            rows.append((unit, pct, why))
        best, best_pct = _quietly(progress, RUNS * simulated, engine.Tollgrave_Optimal_Base_Unit,
                                  job.casino, job.table, job.currency, job.balance, job.goal,
                                  job.loss)

    chosen_exact = exact_odds.chance(odds, job.base_unit, job.balance, job.goal, job.loss)
    exact = [None if why else exact_odds.chance(odds, unit, job.balance, job.goal, job.loss)
             for unit, why in zip(candidates, skipped)]
    by_exact = [(unit, pct, x) for (unit, pct, _), x in zip(rows, exact)]
    best_row = exact_odds.best_exact(by_exact)

    lo, hi = interval95(chosen)
    field("your unit", f"{job.base_unit}: {chosen:.2f}% chance of reaching the goal "
                       f"(95% interval {lo:.2f} to {hi:.2f}), exact {_pct(chosen_exact)}")
    print()
    print(f"  {'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>7}")
    for i, ((unit, pct, why), x) in enumerate(zip(rows, exact)):
        mark = "  <- recommended" if i == best_row else ""
        if pct is None:
            print(f"  {unit:>9}  {'-':>8}  {why} (not simulated){mark}")
        else:
            lo, hi = interval95(pct)
            print(f"  {unit:>9}  {pct:>7.2f}%  {lo:>6.2f} to {hi:>6.2f}  {_pct(x):>7}{mark}")
    print()
    if best_row is None:
        field("recommended", "none: no candidate has exact odds")
    else:
        field("recommended", f"base unit {rows[best_row][0]} (exact chance {exact[best_row]:.2f}%)")
        field("engine's pick", f"base unit {best} ({best_pct:.2f}% by "
                               f"Tollgrave_Optimal_Base_Unit): "
                               + exact_odds.verdict(by_exact, best_row, best))
    _player_table(odds, job, rows)

    job.plan = {"chosen": chosen, "chosen_exact": chosen_exact, "rows": rows, "exact": exact,
                "best": (best, best_pct), "best_exact": best_row}
    charts_dir = Spindrel.current_host().charts_dir
    try:
        path = chart.draw_chances(
            charts_dir, "Tollgrave-plan",
            f"Tollgrave on {job.casino} {job.table}: chance of +{job.goal} from {job.balance}",
            [u for u, _, _ in rows], [p or 0.0 for _, p, _ in rows],
            _error_bars([p for _, p, _ in rows]), best_row, exact=exact)
        job.files["plan chart"] = short(path)
        _plan_charts(odds, job, charts_dir)
    except OSError as e:
        made = [job.files[k] for k in CHARTS if k in job.files]
        raise JobError(f"the plan's charts cannot be written in {short(charts_dir)} "
                       f"({describe(e)}); the estimates above stand, "
                       + (f"kept: {', '.join(made)}" if made else "no chart was kept")) from None
    return job.plan


CHARTS = ("plan chart", "final balances", "chance map")


def _pct(value):
    return "-" if value is None else f"{value:.2f}%"


def _player_table(odds, job, rows):
    limit = exact_odds.street_limit(job.casino, job.table)
    print()
    print(f"  your progression {job.progression_text or '(none)'}, then doubling, at the table's "
          f"limit of {money(limit)} per street: exact odds")
    print(f"  {'base unit':>9}  {'won':>7}  {'lost':>7}  {'limit':>7}  {'bets':>6}  "
          f"{'at table':>8}  {'exp. loss':>9}")
    lines, best = [], None
    for unit, _, why in rows:
        r = None if why else exact_odds.player_odds(odds, job, unit, job.progression)
        if r is None or isinstance(r, str):
            lines.append(f"  {unit:>9}  {'-':>7}  {why or r}")
            continue
        if best is None or r.won > best[1]:
            best = (len(lines), r.won)
        lines.append(f"  {unit:>9}  {r.won * 100:>6.2f}%  {r.lost * 100:>6.2f}%  "
                     f"{r.table_limit * 100:>6.2f}%  {r.bets:>6.1f}  "
                     f"{Spindrel.format_time(round(r.seconds)):>8}  {money(r.loss):>9}")
    for i, line in enumerate(lines):
        print(line + ("  <- best for your progression" if best and i == best[0] else ""))


def _plan_charts(odds, job, charts_dir):
    """The final balances of the chosen plan, and its chance over goals and loss limits."""
    r = exact_odds.player_odds(odds, job, job.base_unit, job.progression)
    if isinstance(r, str):
        field("no charts", f"of the exact odds: {r}")
        return
    path = chart.draw_final_balances(
        charts_dir, "Tollgrave-final-balance",
        f"Final balance, base unit {job.base_unit}, progression {job.progression_text or '(none)'}"
        f" (exact)", r.final_balances, job.balance, job.goal, job.loss)
    job.files["final balances"] = short(path)
    with Progress(exact_odds.MAP_SIZE ** 2, "chance map", unit="solves") as progress:
        goals, losses, chances, seconds = exact_odds.chance_map(odds, job, job.base_unit,
                                                                job.progression, progress)
    path = chart.draw_chance_map(
        charts_dir, "Tollgrave-chance-map",
        f"Exact chance of the goal, base unit {job.base_unit}, balance {job.balance}",
        goals, losses, chances, chosen=(job.goal, job.loss))
    job.files["chance map"] = short(path)
    took = f"{seconds * 1000:.0f} ms" if seconds < 1 else f"{seconds:.1f} s"
    field("chance map", f"{len(goals)} goals x {len(losses)} loss limits, "
                        f"{len(goals) * len(losses)} exact solves in {took}")


def _error_bars(percentages):
    below, above = [], []
    for pct in percentages:
        lo, hi = interval95(pct) if pct is not None else (0.0, 0.0)
        below.append(pct - lo if pct is not None else 0.0)
        above.append(hi - pct if pct is not None else 0.0)
    return [below, above]
