"""The module's exact odds against the plain-Python model with Fraction probabilities: the same
states, the same figures to 1e-12, on small cases chosen to reach every way a session ends, the
rounding of the amounts, stakes of 0.01 and of 0 and, for the live ledger, cycles."""
import math

import pytest

import odds_model as model
import tollgrave_odds

# (base_unit, initial_balance, goal, max_loss)
SIMULATOR_CASES = {
    "worked example": (1, 100, 10, 50),
    "half unit, planning set": (0.5, 200, 20, 100),
    "amounts rounded first": (1, 100.004, 10.001, 49.996),
    "odd amounts": (0.3, 50.7, 4.2, 20),
    # a stake of 0.01 pays round(0.0133.., 2) = 0.01: wins that leave the balance where it was
    "stake of one cent": (0.001, 1, 0.05, 0.1),
    # stakes of 0.0 until a few losses have doubled them
    "stakes of zero": (0.0001, 1, 0.03, 0.05),
    "goal met at the start": (1, 100, 0, 50),
    "no room for the first stake": (1, 100, 10, 8.99),
    # cent stakes again: a win from 0.30000000000000004 lands on 0.3, an ulp below the balance it
    # left, so that group cannot be walked in ascending balance
    "a win that lands lower": (0.001, 0.3, 0.05, 0.1),
    # sixty references and five levels: states met by several paths, wins and losses merged
    "many groups and levels": (0.2, 60, 20, 30),
}

# (base_unit, initial_balance, goal, max_loss, progression, max_street_stake)
SESSION_CASES = {
    # multiplier 1: a loss, then three wins, bring the balance back to its peak
    "cycle back to the peak": (1, 100, 10, 50, [1], 100),
    "cycle, all four results": (0.5, 20, 20, 10, [1, 3], 2),
    "all four results": (0.5, 20, 20, 10, [3], 2),
    "default progression": (1, 100, 10, 50, [2, 3], 100),
    "empty progression: doubling": (1, 100, 10, 50, [], 100),
    "cycles, odd amounts": (0.3, 50.7, 4.2, 20, [1, 3], 2),
    "cycles, tenths": (0.1, 20, 3, 10, [1, 2], 5),
    "stake of one cent": (0.001, 1, 0.05, 0.1, [1], 1),
    # the first stake is beyond the loss floor; 100.004 is not the session's balance of 100.0
    "lost before the first bet": (1, 100.004, 10, 5, [2], 100),
    "tied before the first bet": (1, 100, 10, 5, [2], 100),
    "table limit before the first bet": (1, 100, 10, 50, [2], 0.5),
    "won before the first bet": (1, 100, 0, 50, [2], 100),
    # stakes no double holds (an int past 2**53, a float of 4.5e30): every session stops there
    "huge int stake": (1, 100, 10, 50, [3, 10 ** 30], 10 ** 12),
    "huge float stake": (0.5, 100, 10, 50, [10 ** 30], 10 ** 12),
}


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


@pytest.mark.parametrize("args", SIMULATOR_CASES.values(), ids=SIMULATOR_CASES)
def test_simulator_odds_match_the_model(args):
    want = model.simulator_odds(*args)
    got = tollgrave_odds.simulator_odds(*args)
    assert got.states == want["states"]
    assert close(got.win, want["win"]) and close(got.expected_spins, want["expected_spins"]), (got, want)


@pytest.mark.parametrize("args", SESSION_CASES.values(), ids=SESSION_CASES)
def test_session_odds_match_the_model(args):
    want = model.session_odds(*args)
    got = tollgrave_odds.session_odds(*args)
    assert got.states == want["states"]
    for name in ("won", "lost", "table_limit", "tied", "expected_bets", "expected_balance"):
        assert close(getattr(got, name), want[name]), (name, got, want)
    assert [b for b, _ in got.final_balances] == [b for b, _ in want["final_balances"]]
    assert all(close(p, q) for (_, p), (_, q) in zip(got.final_balances, want["final_balances"]))
    assert close(sum(p for _, p in got.final_balances), 1.0)


def reachable(start, step):
    seen, todo = {start}, [start]
    while todo:
        for t in step(todo.pop()) or ():
            if t not in seen:
                seen.add(t)
                todo.append(t)
    return seen


def test_cases_cover_what_they_claim():
    for name in ("cycle back to the peak", "cycle, all four results", "cycles, odd amounts", "cycles, tenths"):
        start, step, _ = model.session_chain(*SESSION_CASES[name])
        assert model.has_cycle(start, step), name
    odds = model.session_odds(*SESSION_CASES["cycle, all four results"])
    assert all(odds[k] > 0 for k in ("won", "lost", "table_limit", "tied"))
    start, step, _ = model.simulator_chain(*SIMULATOR_CASES["stake of one cent"])
    assert model.has_cycle(start, step)  # a win that changes nothing: the state comes straight back
    start, step, _ = model.simulator_chain(*SIMULATOR_CASES["a win that lands lower"])
    assert any(step(s) and step(s)[0][1] == s[1] and step(s)[0][0] < s[0] for s in reachable(start, step))
    start, step, _ = model.simulator_chain(*SIMULATOR_CASES["many groups and levels"])
    states = reachable(start, step)
    assert len({s[1] for s in states}) >= 50 and max(s[2] for s in states) >= 5
