"""The ceiling of a plan: the best chance any sequence of nine-street bets has of reaching the
goal from the balance above the loss floor (tollgrave_odds.ceiling_odds), over the amounts per
street that the table's chips make up to its limit per street: a policy the player could bet.
The player's progression only takes bets away, so no plan played at the table does better."""
from functools import reduce
from math import gcd

from ..console import money
from ..storage import chart
from ..table import catalog as tables
from ..table.money import from_cents, to_cents
from .outcome_table import pct

# Balances in cents the ceiling is solved over at most: goal + loss of 10,000 in money, a few
# seconds; past it the ceiling is not shown, and the line says why. The callers' time limits
# bound it too.
MAX_BALANCES = 1_000_000


def table_chips(job):
    return list(tables.spec_for(job.casino, job.table).chips)


def solve(odds, setting, goal, max_loss, chips=None, *, max_states=MAX_BALANCES, cancel=None):
    """ceiling_odds' result, or the one-line reason there is none; None when `cancel` (a
    threading.Event) stopped it."""
    extra = {} if chips is None else {"chips": list(chips)}
    if cancel is not None:
        extra["cancel"] = cancel
    try:
        return odds.ceiling_odds(setting.balance, goal, max_loss, setting.street_limit,
                                 max_states=min(max_states, MAX_BALANCES), **extra)
    except ValueError as e:
        return str(e)
    except odds.SolveCancelled:
        return None


def amounts(chips, street_limit):
    """The amounts per street the chips make, up to the limit per street, in money: every
    multiple of `step` from `smallest` to `largest`, but for those in `except`."""
    cents = sorted({to_cents(c) for c in chips if to_cents(c) > 0})
    top = to_cents(street_limit)
    if not cents or cents[0] > top:
        return {"chips": list(chips), "step": None, "smallest": None, "largest": None,
                "except": []}
    step = reduce(gcd, cents)
    units = [c // step for c in cents]
    n = top // step
    made = [False] * (n + 1)
    made[0] = True
    for i in range(1, n + 1):
        made[i] = any(u <= i and made[i - u] for u in units)
    smallest = units[0]
    largest = max(i for i in range(n + 1) if made[i])
    gaps = [from_cents(i * step) for i in range(smallest, largest + 1) if not made[i]]
    return {"chips": list(chips), "step": from_cents(step), "smallest": from_cents(smallest * step),
            "largest": from_cents(largest * step), "except": gaps}


def amounts_words(a):
    if a["step"] is None:
        return "no amount the chips make fits the limit per street"
    gaps = f" except {', '.join(money(g) for g in a['except'])}" if a["except"] else ""
    return (f"every multiple of {money(a['step'])} from {money(a['smallest'])} to "
            f"{money(a['largest'])} per street{gaps}")


def heading(goal, max_loss):
    return (f"ceiling for a goal of +{money(goal)} and a loss limit of {money(max_loss)} "
            f"(fair wheel, nine-street bets the chips make)")


def line(player, best, ceiling, goal, max_loss):
    """"your plan 38.85% · best plan searched 53.25% · ceiling for a goal of +20.00 and a loss
    limit of 50.00 (...) 68.44% (first bet 0.20 per street)"."""
    def chance(o):
        if o is None or isinstance(o, str):
            return "-"
        return pct(o.won) if o.playable else "never bets"
    text = f"your plan {chance(player)} · best plan searched {chance(best)} · "
    if isinstance(ceiling, str):
        return text + f"{heading(goal, max_loss)} not solved ({ceiling})"
    first = (f"first bet {money(ceiling.first_bet_per_street)} per street"
             if ceiling.first_bet_per_street else "no bet possible")
    return text + f"{heading(goal, max_loss)} {pct(ceiling.chance)} ({first})"


def policy(ceiling):
    """The bet per street at every balance, as [balance, bet] breakpoints in money; None when
    the solver gives no policy."""
    steps = getattr(ceiling, "policy", None)
    return None if steps is None else [[b, s] for b, s in steps]


def as_json(ceiling, goal=None, max_loss=None, chips=None, street_limit=None):
    doc = {"goal": goal, "max_loss": max_loss,
           "amounts": None if chips is None else amounts(chips, street_limit)}
    if isinstance(ceiling, str):
        return doc | {"chance": None, "first_bet_per_street": None, "policy": None,
                      "reason": ceiling}
    return doc | {"chance": ceiling.chance, "first_bet_per_street": ceiling.first_bet_per_street,
                  "states": ceiling.states, "policy": policy(ceiling)}


def draw_policy(folder, job, ceiling):
    """The chart of the ceiling's bet per street against the balance; None when unsolved."""
    steps = policy(ceiling)
    if isinstance(ceiling, str) or not steps:
        return None
    return chart.draw_policy(
        folder, "Tollgrave-policy",
        f"Ceiling's bet per street, goal +{money(job.goal)}, loss limit {money(job.loss)} "
        f"from {money(job.balance)} ({job.casino} {job.table}): {pct(ceiling.chance)}",
        steps, job.balance, job.balance - job.loss, job.balance + job.goal)
