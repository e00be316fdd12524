"""The exact odds of a finished session's plan, from the tollgrave_odds module when it is
installed: the chances of each result for the base unit, limits and progression the session
played, on a fair wheel with the table's limit per street."""
import importlib

from ..jobs.exact_odds import session_odds

FIELDS = ("won", "lost", "table_limit", "tied", "expected_bets", "expected_balance", "states")


def odds_for(args, progression, street_limit):
    """A dict of the odds; None when the module is not there or the progression is unknown;
    {"error": ...} when the module refuses the plan or it is past the command line's cap."""
    if progression is None:
        return None
    try:
        odds = importlib.import_module("tollgrave_odds")
    except ImportError:
        return None
    try:
        # Within the same cap as the command line's, so a finished session never waits long.
        found = session_odds(odds, args.base_unit, args.initial_balance, args.goal,
                             args.max_loss, progression, street_limit)
    except Exception as e:  # noqa: BLE001 - a plan it cannot solve must not cost the result
        return {"error": f"{type(e).__name__}: {e}"}
    if isinstance(found, str):
        return {"error": found}
    return {name: getattr(found, name) for name in FIELDS if hasattr(found, name)}
