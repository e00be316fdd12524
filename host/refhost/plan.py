"""Plan: the engine's estimate for the chosen base unit and its pick among the table's candidates."""
import contextlib
import io
import math

import Quantara
import Spindrel

from . import chart
from .cli import JobError
from .console import field, section, short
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


def run(job):
    o = job
    section("plan", f"{RUNS:,} simulated sessions per estimate")
    engine = load_engine()
    if o.seed is not None:
        Quantara.reseed(o.seed)
    chosen = _quietly(engine.Tollgrave_Percentage, o.base_unit, o.balance, o.goal, o.loss)
    lo, hi = interval95(chosen)
    field("your unit", f"{o.base_unit}: {chosen:.2f}% chance of reaching the goal "
                       f"(95% interval {lo:.2f} to {hi:.2f})")

    candidates = Spindrel.get_base_units(o.casino, o.table, o.currency)
    rows = []
    for unit in candidates:
        skipped = _why_skipped(unit, o)
        pct = None if skipped else _quietly(engine.Tollgrave_Percentage, unit, o.balance, o.goal,
                                            o.loss)
        rows.append((unit, pct, skipped))
    best, best_pct = _quietly(engine.Tollgrave_Optimal_Base_Unit, o.casino, o.table, o.currency,
                              o.balance, o.goal, o.loss)

    print()
    print(f"  {'base unit':>9}  {'chance':>7}  95% interval")
    best_row = None
    for i, (unit, pct, skipped) in enumerate(rows):
        mark = "  <- recommended" if unit == best and best_row is None else ""
        if mark:
            best_row = i
        if pct is None:
            print(f"  {unit:>9}  {'-':>7}  {skipped} (not simulated){mark}")
        else:
            lo, hi = interval95(pct)
            print(f"  {unit:>9}  {pct:>6.2f}%  {lo:>6.2f} to {hi:>6.2f}{mark}")
    print()
    field("recommended", f"base unit {best} ({best_pct:.2f}% by Tollgrave_Optimal_Base_Unit)")

    path = chart.unused_path(Spindrel.current_host().charts_dir, "Tollgrave-plan")
    chart.draw_chances(
        path, f"Tollgrave on {o.casino} {o.table}: chance of +{o.goal} from {o.balance}",
        [u for u, _, _ in rows], [p or 0.0 for _, p, _ in rows],
        _error_bars([p for _, p, _ in rows]), best_row)
    job.files["plan chart"] = short(path)
    job.plan = {"chosen": chosen, "rows": rows, "best": (best, best_pct)}
    return job.plan


def _error_bars(percentages):
    below, above = [], []
    for pct in percentages:
        lo, hi = interval95(pct) if pct is not None else (0.0, 0.0)
        below.append(pct - lo if pct is not None else 0.0)
        above.append(hi - pct if pct is not None else 0.0)
    return [below, above]
