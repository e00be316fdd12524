"""Plan: the engine's estimate for the chosen base unit and its pick among the table's candidates,
each beside its exact chance; the pick by exact chance; the exact odds of the player's own
progression per candidate; and the charts of the chosen plan."""
import contextlib
import io
import math

import Quantara
import Spindrel

from . import chart
from . import odds as exact_odds
from .cli import JobError, _progression as parse_progression
from .console import field, money, section, short
from .engine import load_engine

RUNS = 10_000    # sessions behind every estimate of the engine
Z95 = 1.959964


def interval95(percentage, n=RUNS):
    """Wilson score interval, in percent, for a share measured over n runs."""
    p = percentage / 100
    z2 = Z95 * Z95
    centre = (p + z2 / (2 * n)) / (1 + z2 / n)
    half = Z95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n)
    return max(0.0, 100 * (centre - half)), min(100.0, 100 * (centre + half))


def _quietly(fn, *args):
    # The engine prints a "Please wait" line per estimate; the table below says it all.
    try:
        with contextlib.redirect_stdout(io.StringIO()):
            return fn(*args)
    except Exception as e:  # noqa: BLE001 - one line for the user, as for the session
        raise JobError(f"{fn.__name__} failed: {type(e).__name__}: {e}") from e


def _why_skipped(unit, job):
    for limit, name in ((job.goal, "goal"), (job.balance, "balance"), (job.loss, "loss limit")):
        if not unit <= limit:
            return f"above the {name}"
    return None


def _pct(value):
    return "-" if value is None else f"{value:.2f}%"


def run(job):
    o = job
    section("plan", f"{RUNS:,} simulated sessions per estimate; exact odds on a fair wheel")
    engine = load_engine()
    odds = exact_odds.load_odds()
    if o.seed is not None:
        Quantara.reseed(o.seed)
    chosen = _quietly(engine.Tollgrave_Percentage, o.base_unit, o.balance, o.goal, o.loss)
    chosen_exact = exact_odds.chance(odds, o.base_unit, o.balance, o.goal, o.loss)
    lo, hi = interval95(chosen)
    field("your unit", f"{o.base_unit}: {chosen:.2f}% chance of reaching the goal "
                       f"(95% interval {lo:.2f} to {hi:.2f}), exact {_pct(chosen_exact)}")

    candidates = Spindrel.get_base_units(o.casino, o.table, o.currency)
    rows = []
    for unit in candidates:
        skipped = _why_skipped(unit, o)
        pct = None if skipped else _quietly(engine.Tollgrave_Percentage, unit, o.balance, o.goal,
                                            o.loss)
        exact = None if skipped else exact_odds.chance(odds, unit, o.balance, o.goal, o.loss)
        rows.append((unit, pct, skipped, exact))
    best, best_pct = _quietly(engine.Tollgrave_Optimal_Base_Unit, o.casino, o.table, o.currency,
                              o.balance, o.goal, o.loss)
    best_row = exact_odds.best_exact([(u, p, x) for u, p, _, x in rows])

    print()
    print(f"  {'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>7}")
    for i, (unit, pct, skipped, exact) in enumerate(rows):
        mark = "  <- recommended" if i == best_row else ""
        if pct is None:
            print(f"  {unit:>9}  {'-':>8}  {skipped} (not simulated){mark}")
        else:
            lo, hi = interval95(pct)
            print(f"  {unit:>9}  {pct:>7.2f}%  {lo:>6.2f} to {hi:>6.2f}  {_pct(exact):>7}{mark}")
    print()
    if best_row is None:
        field("recommended", "none: no candidate has exact odds")
    else:
        unit, _, _, exact = rows[best_row]
        field("recommended", f"base unit {unit} (exact chance {exact:.2f}%)")
        field("engine's pick", f"base unit {best} ({best_pct:.2f}% by Tollgrave_Optimal_Base_Unit): "
                               + exact_odds.verdict([(u, p, x) for u, p, _, x in rows], best_row,
                                                    best))

    progression = parse_progression(o.progression_text)
    _player_table(odds, job, rows, progression)

    charts_dir = Spindrel.current_host().charts_dir
    path = chart.unused_path(charts_dir, "Tollgrave-plan")
    chart.draw_chances(
        path, f"Tollgrave on {o.casino} {o.table}: chance of +{o.goal} from {o.balance}",
        [u for u, _, _, _ in rows], [p or 0.0 for _, p, _, _ in rows],
        _error_bars([p for _, p, _, _ in rows]), best_row, exact=[x for _, _, _, x in rows])
    job.files["plan chart"] = short(path)
    _plan_charts(odds, job, progression, charts_dir)
    job.plan = {"chosen": chosen, "chosen_exact": chosen_exact, "rows": rows,
                "best": (best, best_pct), "best_exact": best_row}
    return job.plan


def _player_table(odds, job, rows, progression):
    o = job
    limit = exact_odds.street_limit(o.casino, o.table)
    print()
    print(f"  your progression {o.progression_text or '(none)'}, then doubling, at the table's "
          f"limit of {money(limit)} per street: exact odds")
    print(f"  {'base unit':>9}  {'won':>7}  {'lost':>7}  {'limit':>7}  {'bets':>6}  "
          f"{'at table':>8}  {'exp. loss':>9}")
    lines, best = [], None
    for unit, _, skipped, _ in rows:
        r = None if skipped else exact_odds.player_odds(odds, o, unit, progression)
        if r is None or isinstance(r, str):
            lines.append(f"  {unit:>9}  {'-':>7}  {skipped or r}")
            continue
        if best is None or r.won > best[1]:
            best = (len(lines), r.won)
        lines.append(f"  {unit:>9}  {r.won * 100:>6.2f}%  {r.lost * 100:>6.2f}%  "
                     f"{r.table_limit * 100:>6.2f}%  {r.bets:>6.1f}  "
                     f"{Spindrel.format_time(round(r.seconds)):>8}  {money(r.loss):>9}")
    for i, line in enumerate(lines):
        print(line + ("  <- best for your progression" if best and i == best[0] else ""))


def _plan_charts(odds, job, progression, charts_dir):
    """The final balances of the chosen plan, and its chance over goals and loss limits."""
    o = job
    r = exact_odds.player_odds(odds, o, o.base_unit, progression)
    if isinstance(r, str):
        field("no charts", f"of the exact odds: {r}")
        return
    path = chart.unused_path(charts_dir, "Tollgrave-final-balance")
    chart.draw_final_balances(
        path, f"Final balance, base unit {o.base_unit}, progression {o.progression_text or '(none)'}"
              f" (exact)", r.final_balances, o.balance, o.goal, o.loss)
    job.files["final balances"] = short(path)
    goals, losses, chances, seconds = exact_odds.chance_map(odds, o, o.base_unit, progression)
    path = chart.unused_path(charts_dir, "Tollgrave-chance-map")
    chart.draw_chance_map(
        path, f"Exact chance of the goal, base unit {o.base_unit}, balance {o.balance}",
        goals, losses, chances, chosen=(o.goal, o.loss))
    job.files["chance map"] = short(path)
    field("chance map", f"{len(goals)} goals x {len(losses)} loss limits, {len(goals) * len(losses)} "
                        f"exact solves in {seconds * 1000:.0f} ms")


def _error_bars(percentages):
    below, above = [], []
    for pct in percentages:
        lo, hi = interval95(pct) if pct is not None else (0.0, 0.0)
        below.append(pct - lo if pct is not None else 0.0)
        above.append(hi - pct if pct is not None else 0.0)
    return [below, above]
