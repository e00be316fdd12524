"""The exact odds of a finished session's plan, from the tollgrave_odds module when it is
installed: the chances of each result for the base unit, limits and progression the session
played, on a fair wheel with the table's limit per street."""
import importlib

FIELDS = ("won", "lost", "table_limit", "tied", "expected_bets", "expected_balance", "states")


def odds_for(args, progression, street_limit):
    """A dict of the odds; None when the module is not there or the progression is unknown;
    {"error": ...} when the module refuses the plan."""
    if progression is None:
        return None
    try:
        odds = importlib.import_module("tollgrave_odds")
    except ImportError:
        return None
    try:
        found = odds.session_odds(args.base_unit, args.initial_balance, args.goal,
                                  args.max_loss, list(progression), street_limit)
    except Exception as e:  # noqa: BLE001 - a plan it cannot solve must not cost the result
        return {"error": f"{type(e).__name__}: {e}"}
    return {name: getattr(found, name) for name in FIELDS if hasattr(found, name)}
