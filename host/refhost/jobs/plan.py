"""Plan: the player's own plan first, the progression the player plays at the table's limit per
street, exactly and in money, for the chosen base unit and each of the table's; the best of them
and the ceiling no plan can beat; the charts of it. Then the engine's built-in planning model
(Tollgrave_Percentage and Tollgrave_Optimal_Base_Unit, which model another progression), each
estimate beside its exact value."""
import contextlib
import io
import math

import Quantara
import Spindrel

from . import ceiling as ceilings
from . import exact_odds, outcomes, past_the_wall, plan_choice
from ..console import field, money, section, short
from ..job import JobError, Refused
from ..storage import chart
from ..storage.io_faults import describe
from .engine_loader import load_engine
from .exact_odds import RUNS, Z95
from .outcome_table import (chance_text, detail, money_table, pct, plan_name, results_table,
                            side_by_side)
from .progress import Progress


# The most spins the engine's model is left to play for its estimates (about a minute).
MODEL_MAX_SPINS = 2_000_000_000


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


def setting(job):
    return outcomes.Setting(balance=job.balance,
                            street_limit=exact_odds.street_limit(job.casino, job.table),
                            round_seconds=exact_odds.round_seconds(job.casino, job.table),
                            currency=job.currency)


def progression_words(job):
    return f"{','.join(map(str, job.progression)) or '(none)'}, then doubling"


def run(job):
    place = setting(job)
    odds = exact_odds.load_odds()
    section("plan", f"your progression {progression_words(job)}, at the table's limit of "
                    f"{money(place.street_limit)} per street; exact odds on a fair wheel")
    candidates = Spindrel.get_base_units(job.casino, job.table, job.currency)
    units = list(candidates) + ([] if job.base_unit in candidates else [job.base_unit])
    solved = {}
    with Progress(len(units), "your plan", unit="solves") as progress:
        for unit in units:
            try:
                solved[unit] = past_the_wall.solve(odds, place, unit, job.progression, job.goal,
                                                   job.loss, job.max_states, seed=job.seed)
            except past_the_wall.TooCostly as e:
                if unit == job.base_unit:
                    raise Refused(str(e)) from None
                solved[unit] = str(e)
            progress.advance()
    player = solved[job.base_unit]
    rows = [solved[u] for u in candidates]
    choice = plan_choice.choose(player, rows)
    pick = choice.pick
    best = next((i for i, r in enumerate(rows) if r is pick), None)
    ceiling = ceilings.solve(odds, place, job.goal, job.loss, chips=ceilings.table_chips(job))

    if isinstance(player, outcomes.Outcome):
        field("your plan", f"{plan_name(job.base_unit, job.progression)}: "
                           + ("never bets" if not player.playable else
                              chance_text(player)))
    else:
        field("your plan", f"{plan_name(job.base_unit, job.progression)}: no odds ({player})")
    _recommendation(job, choice, player, [pick] + [r for r in [player] + rows if r is not pick])
    field("ceiling", ceilings.line(player, pick, ceiling, job.goal, job.loss))
    print()
    marks = ["  <- recommended" if i == best else "" for i in range(len(rows))]
    results_table(candidates, rows, marks)
    print()
    money_table(candidates, rows, marks)
    if job.base_unit not in candidates:
        print(f"  (your base unit {job.base_unit} is not one of the table's: your plan in money "
              f"is below)")
    if isinstance(player, outcomes.Outcome):
        print()
        field("your plan", plan_name(job.base_unit, job.progression) + " in money:")
        detail(player, job.balance, job.currency)

    charts_dir = Spindrel.current_host().charts_dir
    try:
        _plan_charts(odds, job, place, player, charts_dir)
    except OSError as e:
        _charts_failed(job, charts_dir, e)
    engine = _engine_model(job, candidates)
    try:
        path = chart.draw_chances(
            charts_dir, "Tollgrave-plan",
            f"Chance of +{job.goal} from {job.balance}, progression {progression_words(job)}"
            f" ({job.casino} {job.table})",
            candidates, [100 * r.won if _drawn(r) else None for r in rows],
            [None if _drawn(r) else _skip_words(r) for r in rows], best,
            estimates=[p for _, p, _ in engine["rows"]],
            error_bars=_error_bars([p for _, p, _ in engine["rows"]]), exact=engine["exact"])
        job.files["plan chart"] = short(path)
    except OSError as e:
        _charts_failed(job, charts_dir, e)
    try:
        policy = ceilings.draw_policy(charts_dir, job, ceiling)
        if policy:
            job.files["ceiling policy"] = short(policy)
    except OSError as e:
        _charts_failed(job, charts_dir, e)
    job.plan = {"player": player, "units": candidates, "candidates": rows, "best": best,
                "choice": choice, "ceiling": ceiling, "engine": engine,
                "others": [r for r in [player] + rows if r is not pick]}
    return job.plan


def _recommendation(job, choice, player, plans):
    """The advised plan beside the player's own, in money, with each measure it is worse on and
    whether its figure can be told apart from the next plan's."""
    pick = choice.pick
    if pick is None:
        field("recommended", "none: no base unit of the table places a bet with your progression")
        return
    said = f"base unit {pick.base_unit} for your progression ({pct(pick.won)} chance of reaching " \
           f"the goal"
    if choice.stands:
        field("recommended", said + "): your plan stands; no base unit of the table beats it on "
                                    "the chance of the goal")
    else:
        gap = ""
        if isinstance(player, outcomes.Outcome) and player.playable and \
                pick.won - player.won >= 0.00005:
            gap = f", {100 * (pick.won - player.won):.2f} points above your base unit's"
        field("recommended", said + gap + ")")
        worse = plan_choice.worse_on(pick, player)
        if worse:
            field("but", plan_choice.worse_words(worse))
    if isinstance(player, outcomes.Outcome) and player.playable and not choice.stands:
        print()
        side_by_side([(f"your plan ({player.base_unit})", player),
                           (f"recommended ({pick.base_unit})", pick)])
        print()
    noise = plan_choice.noise_words(pick, choice.runner_up, lambda o: f"base unit {o.base_unit}")
    if noise:
        field("noise", noise)


CHARTS = ("plan chart", "final balances", "chance map", "ceiling policy")


def _charts_failed(job, charts_dir, e):
    made = [job.files[k] for k in CHARTS if k in job.files]
    raise JobError(f"the plan's charts cannot be written in {short(charts_dir)} "
                   f"({describe(e)}); the estimates above stand, "
                   + (f"kept: {', '.join(made)}" if made else "no chart was kept")) from None


def _drawn(r):
    return isinstance(r, outcomes.Outcome) and r.playable


def _skip_words(r):
    return "never bets" if isinstance(r, outcomes.Outcome) else "no odds"


def _engine_model(job, candidates):
    """The engine's built-in planning model, with its intervals and its exact values."""
    section("the engine's built-in planning model",
            f"Tollgrave_Percentage, Tollgrave_Optimal_Base_Unit: x3, then doubling, no table "
            f"limit; "
            f"{RUNS:,} simulated sessions per estimate")
    engine = load_engine()
    odds = exact_odds.load_odds()
    if job.seed is not None:
        Quantara.reseed(job.seed)
    skipped = [_why_skipped(unit, job) for unit in candidates]
    simulated = sum(1 for why in skipped if why is None)
    too_long = _model_too_long(odds, job, candidates, skipped)
    if too_long:
        field("left out", too_long)
        return {"chosen": None, "chosen_exact": None, "left_out": too_long,
                "rows": [(unit, None, why or "left out") for unit, why in zip(candidates, skipped)],
                "exact": [None] * len(candidates), "pick": (None, None), "best_exact": None}
    # The chosen unit, each candidate within the limits, then the engine's search over them again.
    with Progress(RUNS * (1 + 2 * simulated), "engine's model") as progress:
        chosen = _quietly(progress, RUNS, engine.Tollgrave_Percentage, job.base_unit, job.balance,
                          job.goal, job.loss)
        rows = []
        for unit, why in zip(candidates, skipped):
            est = None if why else _quietly(progress, RUNS, engine.Tollgrave_Percentage, unit,
                                            job.balance, job.goal, job.loss)
            rows.append((unit, est, why))
        pick, pick_pct = _quietly(progress, RUNS * simulated, engine.Tollgrave_Optimal_Base_Unit,
                                  job.casino, job.table, job.currency, job.balance, job.goal,
                                  job.loss)

    chosen_exact = exact_odds.chance(odds, job.base_unit, job.balance, job.goal, job.loss)
    exact = [None if why else exact_odds.chance(odds, unit, job.balance, job.goal, job.loss)
             for unit, why in zip(candidates, skipped)]
    by_exact = [(unit, est, x) for (unit, est, _), x in zip(rows, exact)]
    best_row = exact_odds.best_exact(by_exact)

    lo, hi = interval95(chosen)
    field("your unit", f"{job.base_unit}: {chosen:.2f}% in the model (95% interval {lo:.2f} to "
                       f"{hi:.2f}), exact {_pct(chosen_exact)}; not the chance of your plan")
    print()
    print(f"  {'base unit':>9}  {'estimate':>8}  {'95% interval':<16}  {'exact':>7}")
    for i, ((unit, est, why), x) in enumerate(zip(rows, exact)):
        mark = "  <- best in the model" if i == best_row else ""
        if est is None:
            print(f"  {unit:>9}  {'-':>8}  {why} (not simulated){mark}")
        else:
            lo, hi = interval95(est)
            print(f"  {unit:>9}  {est:>7.2f}%  {lo:>6.2f} to {hi:>6.2f}  {_pct(x):>7}{mark}")
    print()
    if best_row is None:
        field("model's best", "none: no candidate has exact odds in the model")
    else:
        field("model's best", f"base unit {rows[best_row][0]} (exact chance {exact[best_row]:.2f}% "
                              f"in the model)")
        field("engine's pick", f"base unit {pick} ({pick_pct:.2f}% by "
                               f"Tollgrave_Optimal_Base_Unit): "
                               + exact_odds.verdict(by_exact, best_row, pick))
    return {"chosen": chosen, "chosen_exact": chosen_exact, "rows": rows, "exact": exact,
            "pick": (pick, pick_pct), "best_exact": best_row}


def _model_too_long(odds, job, candidates, skipped):
    """Why the engine's model is not run, when its estimates would take too long: their exact
    expected spins say how many the engine would play."""
    units = [job.base_unit] + [u for u, why in zip(candidates, skipped) if why is None] * 2
    spins = 0.0
    for unit in set(units):
        try:
            r = odds.simulator_odds(unit, job.balance, job.goal, job.loss,
                                    max_states=job.max_states)
        except ValueError:
            return (f"its sessions from base unit {unit} are past --max-states {job.max_states:,}, "
                    f"and {RUNS:,} simulated sessions of them could take hours; lower the "
                    f"balance, the goal or the loss limit")
        spins += units.count(unit) * RUNS * r.expected_spins
    if spins > MODEL_MAX_SPINS:
        return (f"its estimates would play some {spins:,.0f} spins, more than {MODEL_MAX_SPINS:,}; "
                f"lower the balance, the goal or the loss limit")
    return None


def _pct(value):
    return "-" if value is None else f"{value:.2f}%"


def _plan_charts(odds, job, place, player, charts_dir):
    """The final balances of the chosen plan, and its chance over goals and loss limits."""
    exact_plan = isinstance(player, outcomes.Outcome) and player.method == "exact"
    if not isinstance(player, outcomes.Outcome) or not player.playable or not player.final_balances:
        field("no charts", "of your plan's final balances and chance map: "
                           + (player if isinstance(player, str) else "it never bets"
                              if isinstance(player, outcomes.Outcome) and not player.playable
                              else "it has no distribution of final balances"))
        return
    path = chart.draw_final_balances(
        charts_dir, "Tollgrave-final-balance",
        f"Final balance, base unit {job.base_unit}, progression {progression_words(job)}"
        f" ({player.method.replace('_', ' ')})", player.final_balances, job.balance, job.goal,
        job.loss, expected=player.expected_balance)
    job.files["final balances"] = short(path)
    if not exact_plan:
        field("chance map", "not drawn: your plan itself is past --max-states")
        return
    with Progress(exact_odds.MAP_SIZE ** 2, "chance map", unit="solves") as progress:
        goals, losses, chances, seconds = exact_odds.chance_map(
            odds, job, job.base_unit, job.progression, progress,
            max_states=max(1, job.max_states // 4))
    solved = sum(1 for row in chances for c in row if not math.isnan(c))
    unsolved = len(goals) * len(losses) - solved
    path = chart.draw_chance_map(
        charts_dir, "Tollgrave-chance-map",
        f"Exact chance of the goal, base unit {job.base_unit}, progression "
        f"{progression_words(job)}",
        goals, losses, chances, chosen=(job.goal, job.loss))
    job.files["chance map"] = short(path)
    took = f"{seconds * 1000:.0f} ms" if seconds < 1 else f"{seconds:.1f} s"
    field("chance map", f"{len(goals)} goals x {len(losses)} loss limits, {solved} exact"
                        + (f", {unsolved} past the cap (left blank, hatched)" if unsolved else "")
                        + f", in {took}")


def _error_bars(percentages):
    below, above = [], []
    for p in percentages:
        lo, hi = interval95(p) if p is not None else (0.0, 0.0)
        below.append(p - lo if p is not None else 0.0)
        above.append(hi - p if p is not None else 0.0)
    return [below, above]


def _plan_json(o, unit, progression):
    if isinstance(o, outcomes.Outcome):
        return o.as_json()
    # Unsolved, it still says which plan was read.
    return {"base_unit": unit, "progression": list(progression), "method": None, "skipped": o}


def _recommended_json(p):
    pick = p["choice"].pick
    if pick is None:
        return None
    doc = pick.as_json()
    doc["stands"] = p["choice"].stands
    sep = plan_choice.separable(pick, p["others"])
    if sep is not None:
        doc["separable"] = sep
    return doc


def json_document(job):
    """plan --json: the player's plan, the player's plan at each of the table's base units, the
    engine's model and its pick, the ceiling, and the charts."""
    p = job.plan
    engine = p["engine"]
    model = []
    for (unit, est, why), x in zip(engine["rows"], engine["exact"]):
        lo_hi = interval95(est) if est is not None else None
        model.append({"base_unit": unit,
                      "estimate": None if est is None else est / 100,
                      "interval": None if lo_hi is None else [lo_hi[0] / 100, lo_hi[1] / 100],
                      "exact": None if x is None else x / 100,
                      "skipped": why})
    pick, pick_pct = engine["pick"]
    pick_doc = None if pick is None else {"base_unit": pick, "estimate": pick_pct / 100}
    return {
        "player": _plan_json(p["player"], job.base_unit, job.progression),
        "candidates": [_plan_json(o, u, job.progression)
                       for u, o in zip(p["units"], p["candidates"])],
        "recommended": _recommended_json(p),
        "player_plan_stands": p["choice"].stands,
        "ceiling": ceilings.as_json(p["ceiling"], job.goal, job.loss, ceilings.table_chips(job),
                                    setting(job).street_limit),
        "engine": {"model": "Tollgrave_Percentage and Tollgrave_Optimal_Base_Unit: x3, then "
                            "doubling, no table limit",
                   "base_units": model, "pick": pick_doc,
                   "left_out": engine.get("left_out")},
        "files": dict(job.files),
    }
