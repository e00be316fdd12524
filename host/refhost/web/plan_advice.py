"""The page's plan before a session: the exact odds of the form's settings as the player types
them (GET /api/odds, the start request's fields and the progression as query parameters) and the
advisor's suggestion (POST /api/advice, the same fields as a JSON object), with the form fields
that play it. Checked as a start request is, and capped: states per solve, solves per search, the
time a search may take, and searches at once."""
import threading
import types

import tollgrave_odds

from .. import plan_rule
from ..job import Refused
from ..jobs import advise, ceiling as ceilings, outcomes
from ..jobs.plan import setting
from .session_args import ArgumentError, parse_start

MAX_STATES = 1_000_000      # per solve
MAX_SOLVES = 10_000         # per search
MAX_SECONDS = 5.0           # a search estimated past this is refused
AT_ONCE = threading.BoundedSemaphore(2)


class TooMuch(Exception):
    """The request is valid but asks for more work than the page may; one line."""


def _job(doc):
    """What a plan needs of a request: the start request's checks, and the progression."""
    if not isinstance(doc, dict):
        raise ArgumentError("a plan is asked for with an object of its settings")
    doc = dict(doc)
    # No progression is the form's empty field: doubling from the first loss, as the engine
    # plays it.
    progression = plan_rule.progression(doc.pop("progression", ""))
    args = parse_start(doc)
    return types.SimpleNamespace(
        casino=args.casino, table=args.table, currency=args.currency, base_unit=args.base_unit,
        balance=args.initial_balance, goal=args.goal, loss=args.max_loss, progression=progression,
        max_states=MAX_STATES, units=None, unit_range=None, goals=None, losses=None,
        progressions=None, family=None, max_loss_limit=None, max_expected_loss=None,
        max_hours=None)


def _plan_json(o, progression):
    # A plan that is not solved still says which progression it was read as.
    return o.as_json() if isinstance(o, outcomes.Outcome) else \
        {"method": None, "skipped": o, "progression": list(progression)}


def odds_document(query):
    """GET /api/odds: the exact odds of the plan in money, and its ceiling."""
    numbers = {name: plan_rule.amount_text(query[name], name) for name in
               ("base_unit", "initial_balance", "goal", "max_loss") if name in query}
    job = _job({**{k: v for k, v in query.items() if k not in numbers}, **numbers})
    place = setting(job)
    plan = outcomes.exact(tollgrave_odds, place, job.base_unit, job.progression, job.goal,
                          job.loss, MAX_STATES)
    return {"plan": _plan_json(plan, job.progression),
            "ceiling": ceilings.as_json(ceilings.solve(tollgrave_odds, place, job.goal, job.loss,
                                                       chips=ceilings.table_chips(job)))}


def advice_document(doc):
    """POST /api/advice: the best plan of the advisor's default grid for these settings, the
    frontier, the ceiling, and the form fields of the best plan."""
    job = _job(doc)
    place = setting(job)
    try:
        cells = list(advise.grid(job).cells())
    except Refused as e:
        raise ArgumentError(str(e)) from None
    if len(cells) > MAX_SOLVES:
        raise TooMuch(f"the search takes {len(cells):,} solves, more than {MAX_SOLVES:,}")
    if not AT_ONCE.acquire(blocking=False):
        raise TooMuch("two searches run already; try again when one has ended")
    try:
        estimate, threads = advise.estimate(tollgrave_odds, place, cells, job)
        if estimate > MAX_SECONDS:
            raise TooMuch(f"the search takes about {estimate:.0f} s, more than {MAX_SECONDS:g} s; "
                          f"lower the balance, the goal or the loss limit")
        s = advise.search(tollgrave_odds, place, cells, job, threads)
    finally:
        AT_ONCE.release()
    player = outcomes.exact(tollgrave_odds, place, job.base_unit, job.progression, job.goal,
                            job.loss, MAX_STATES)
    best = s.best
    fill = None if best is None else {
        "base_unit": best.base_unit, "goal": best.goal, "max_loss": best.max_loss,
        "progression": ",".join(map(str, best.progression))}
    return {"player": _plan_json(player, job.progression),
            "best": None if best is None else best.as_json(),
            "frontier": [o.as_json() for o in s.frontier],
            "ceiling": ceilings.as_json(ceilings.solve(tollgrave_odds, place, job.goal, job.loss,
                                                       chips=ceilings.table_chips(job))),
            "solves": len(s.results), "seconds": s.seconds, "past_cap": s.past_cap, "fill": fill}
