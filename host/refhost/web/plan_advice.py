"""The page's plan before a session: the exact odds of the form's settings as the player types
them (GET /api/odds, the start request's fields and the progression as query parameters) and the
advisor's suggestion (POST /api/advice, the same fields as a JSON object), with the form fields
that play it. Checked as a start request is, and capped: states per solve, solves per search, and
the time each answer takes on the wall clock; what is not solved by then is said in the answer.
Each takes a cancel flag (a threading.Event, web.work_pool's) that stops its solves."""
import time
import types

import tollgrave_odds

from .. import plan_rule
from ..job import Refused
from ..jobs import advise, advise_search, ceiling as ceilings, outcomes
from ..jobs.advise_grid import GridTooLarge, grid
from ..jobs.plan import setting
from .session_args import ArgumentError, parse_start

MAX_STATES = 1_000_000      # per solve
MAX_SOLVES = 10_000         # per search
ODDS_SECONDS = 1.5          # the plan's odds and its ceiling, solved within this
MAX_SECONDS = 5.0           # a search, the ceiling included
THREADS = 2                 # a search's threads, which share its MAX_STATES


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


def _exact(place, job, max_states, cancel):
    """The plan's exact Outcome, its one-line reason for none, or None when `cancel` stopped it."""
    r = advise_search.solve_cell(tollgrave_odds, place, (job.progression, job.base_unit, job.goal,
                                                         job.loss), max_states, cancel)
    return r if r is None or isinstance(r, str) else r.outcome(place)


def _within(solve, deadline, cancel, why):
    found = advise_search.bounded(solve, deadline, cancel)
    return why if found is None else found


def _ceiling(place, job, deadline, cancel, why):
    chips = ceilings.table_chips(job)
    found = _within(lambda flag: ceilings.solve(
        tollgrave_odds, place, job.goal, job.loss, chips, max_states=MAX_STATES,
        **advise_search.cancel_of(tollgrave_odds, "ceiling_odds", flag)), deadline, cancel, why)
    return ceilings.as_json(found, job.goal, job.loss, chips, place.street_limit)


def parse_odds(query):
    """The job of GET /api/odds, checked before any work is queued."""
    numbers = {name: plan_rule.amount_text(query[name], name) for name in
               ("base_unit", "initial_balance", "goal", "max_loss") if name in query}
    return _job({**{k: v for k, v in query.items() if k not in numbers}, **numbers})


def odds_document(job, cancel=None):
    """GET /api/odds: the exact odds of the plan in money, and its ceiling, within ODDS_SECONDS;
    what is not solved by then says so ({"chance": null, "reason": ...} for the ceiling)."""
    deadline = time.monotonic() + ODDS_SECONDS
    why = f"not solved within {ODDS_SECONDS:g} s"
    place = setting(job)
    plan = _within(lambda flag: _exact(place, job, MAX_STATES, flag), deadline, cancel, why)
    return {"plan": _plan_json(plan, job.progression),
            "ceiling": _ceiling(place, job, deadline, cancel, why)}


def unsolved_odds(job, why):
    """The answer of GET /api/odds when nothing could be solved in time."""
    return {"plan": _plan_json(why, job.progression),
            "ceiling": ceilings.as_json(why, job.goal, job.loss, ceilings.table_chips(job),
                                        setting(job).street_limit)}


def parse_advice(doc):
    """The job and grid of POST /api/advice, checked (and the grid counted) before any work."""
    job = _job(doc)
    try:
        return job, grid(job, limit=MAX_SOLVES)
    except GridTooLarge as e:
        raise TooMuch(str(e)) from None
    except Refused as e:
        raise ArgumentError(str(e)) from None


def advice_document(job, g, cancel=None):
    """POST /api/advice: the best plan of the advisor's default grid for these settings, the
    frontier, the ceiling, and the form fields of the best plan, within MAX_SECONDS; the plans
    not solved by then are counted in "unsolved"."""
    started = time.monotonic()
    deadline = started + MAX_SECONDS
    why = f"not solved within {MAX_SECONDS:g} s"
    place = setting(job)
    player = _within(lambda flag: _exact(place, job, MAX_STATES, flag),
                     started + MAX_SECONDS / 4, cancel, why)
    ceiling = _ceiling(place, job, started + MAX_SECONDS / 2, cancel, why)
    s = advise_search.search(tollgrave_odds, place, g, job, threads=min(THREADS, advise.cpus()),
                             deadline=deadline, cancel=cancel)
    if s.best is None and (s.past_cap or s.unsolved):
        raise TooMuch(f"the advisor reached none of its {g.size:,} plans within {MAX_SECONDS:g} s "
                      f"and {MAX_STATES:,} states ({len(s.past_cap):,} past the cap, "
                      f"{len(s.unsolved):,} not reached); lower the balance, the goal or the "
                      f"loss limit")
    front = [r.outcome(place) for r in s.frontier]
    best = None if s.best is None else front[s.frontier.index(s.best)]
    fill = None if best is None else {
        "base_unit": best.base_unit, "goal": best.goal, "max_loss": best.max_loss,
        "progression": ",".join(map(str, best.progression))}
    return {"player": _plan_json(player, job.progression),
            "best": None if best is None else best.as_json(),
            "frontier": [o.as_json() for o in front], "ceiling": ceiling,
            "solves": s.solved, "seconds": s.seconds, "past_cap": len(s.past_cap),
            "unsolved": len(s.unsolved), "grid_size": g.size, "fill": fill}
