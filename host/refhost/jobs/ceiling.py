"""The ceiling of a plan: the best chance any sequence of nine-street bets has of reaching the
goal from the balance above the loss floor (tollgrave_odds.ceiling_odds). The table's chips and
the player's progression only take bets away, so no plan played at the table does better."""
from .outcome_table import pct

# Balances in cents the ceiling is solved over at most; past it the ceiling is not shown. A
# million take a few seconds; the callers' time limits bound them.
MAX_BALANCES = 1_000_000


def solve(odds, setting, goal, max_loss, *, max_states=MAX_BALANCES, cancel=None):
    """ceiling_odds' result, or the one-line reason there is none; None when `cancel` (a
    threading.Event) stopped it."""
    try:
        return odds.ceiling_odds(setting.balance, goal, max_loss, setting.street_limit,
                                 max_states=min(max_states, MAX_BALANCES),
                                 **({} if cancel is None else {"cancel": cancel}))
    except ValueError as e:
        return str(e)
    except odds.SolveCancelled:
        return None


def line(player, best, ceiling):
    """"your plan 38.85% · best plan searched 53.25% · ceiling for these bets 68.72%"."""
    def chance(o):
        if o is None or isinstance(o, str):
            return "-"
        return pct(o.won) if o.playable else "never bets"
    text = f"your plan {chance(player)} · best plan searched {chance(best)} · "
    if isinstance(ceiling, str):
        return text + f"ceiling for these bets not solved ({ceiling})"
    first = (f"first bet {ceiling.first_bet_per_street:,.2f} per street"
             if ceiling.first_bet_per_street else "no bet possible")
    return text + f"ceiling for these bets {pct(ceiling.chance)} ({first})"


def as_json(ceiling):
    if isinstance(ceiling, str):
        return {"chance": None, "first_bet_per_street": None, "reason": ceiling}
    return {"chance": ceiling.chance, "first_bet_per_street": ceiling.first_bet_per_street,
            "states": ceiling.states}
