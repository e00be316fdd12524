"""What tollgrave_odds states for the host, so that the host copies none of it: the runs behind
an estimate, the amount cap, the default state cap (the one the signature and the stub show), and
the live session's stake at a level of its progression and its loop test."""
import ast
import inspect
import math
from pathlib import Path

import pytest

import Tollgrave
import tollgrave_odds

STUB = Path(__file__).resolve().parents[2] / "odds" / "tollgrave_odds.pyi"


def test_runs_per_estimate_are_the_engines(monkeypatch):
    calls = []
    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", lambda *a: calls.append(a) or "yes")
    assert Tollgrave.Tollgrave_Percentage(1, 100, 10, 50) == 100.0
    assert len(calls) == tollgrave_odds.RUNS_PER_ESTIMATE == 10_000


def test_the_amount_cap_is_the_one_the_arguments_keep():
    cap = tollgrave_odds.LARGEST_AMOUNT
    assert type(cap) is int
    tollgrave_odds.simulator_odds(1, cap, 1, 1)
    with pytest.raises(ValueError, match="initial_balance must be at most 1e12"):
        tollgrave_odds.simulator_odds(1, cap + 1, 1, 1)


def stub_defaults():
    tree = ast.parse(STUB.read_text())
    return {f.name: ast.literal_eval(f.args.kw_defaults[0]) for f in tree.body
            if isinstance(f, ast.FunctionDef) and f.args.kwonlyargs}


@pytest.mark.parametrize("name", ["simulator_odds", "session_odds"])
def test_the_default_state_cap_is_shown_as_it_is(name):
    default = tollgrave_odds.DEFAULT_MAX_STATES
    assert inspect.signature(getattr(tollgrave_odds, name)).parameters["max_states"].default == default
    assert stub_defaults()[name] == default


def live_stake(base_unit, progression, losses):
    """The live session's own expression, with its list of the progression and 1000 twos."""
    levels = list(progression) + [2] * 1000
    if losses == 0:
        return round(9 * base_unit, 2)
    if losses - 1 >= len(levels):
        return None
    return round(9 * base_unit * math.prod(levels[losses - 1::-1]), 2)


@pytest.mark.parametrize("base_unit, progression", [
    (1, [2, 3]), (0.2, [2, 3]), (0.5, [1]), (3, [5, 1, 7]), (0.1, [3] * 40), (1e-9, []), (7, [10 ** 30]),
])
def test_session_stake_is_the_live_sessions(base_unit, progression):
    length = len(progression) + 1000
    for losses in [*range(0, 12), length - 1, length, length + 1, length + 2]:
        try:
            want = live_stake(base_unit, progression, losses)
        except OverflowError:
            with pytest.raises(OverflowError):
                tollgrave_odds.session_stake(base_unit, progression, losses)
            continue
        got = tollgrave_odds.session_stake(base_unit, progression, losses)
        assert got == want and type(got) is type(want), losses


@pytest.mark.parametrize("args, error, text", [
    ((0, [2], 1), ValueError, "base_unit must be greater than 0"),
    ((1, (2,), 1), TypeError, "progression must be a list"),
    ((1, [0], 1), ValueError, "item 0 is 0"),
    ((1, [2], -1), ValueError, "losses must be at least 0"),
    ((1, [2], 1.0), TypeError, "losses must be an int"),
    ((1, [2], True), TypeError, "losses must be an int"),
])
def test_session_stake_refuses(args, error, text):
    with pytest.raises(error, match=text):
        tollgrave_odds.session_stake(*args)


def test_a_huge_loss_count_is_past_the_end():
    assert tollgrave_odds.session_stake(1, [2], 10 ** 30) is None
    assert tollgrave_odds.session_stake(1, [2], 1001) == 9 * 2 ** 1001


def live_stop(base_unit, initial_balance, goal, max_loss, progression, limit, balance, losses):
    """The live session's loop test, its three terms left to right, and its outcome rules."""
    stake = live_stake(base_unit, progression, losses)
    per_street = round(stake / 9, 2)
    target, floor = initial_balance + goal, initial_balance - max_loss
    terms = [("goal", balance < target), ("loss floor", balance - stake >= floor),
             ("street limit", per_street <= limit)]
    why = next((name for name, holds in terms if not holds), None)
    if why is None:
        return None
    if balance >= target:
        result = "Won"
    elif not balance - stake >= floor and balance != initial_balance:
        result = "Lost"
    else:
        result = "Table Limit" if per_street > limit else "Tied"
    return why, result, per_street


@pytest.mark.parametrize("args", [
    (1, 1000, 10, 1000, [2], 1000, 1005.0, 0),          # goes on
    (1, 1000, 10, 1000, [2], 1000, 1010, 3),            # the goal, exactly
    (1, 1000, 10, 1000, [2], 1000, 1012.5, 0),          # past the goal
    (1, 100, 10 ** 9, 30, [], 1000, 76, 1),             # the next stake passes the floor
    (1, 100, 10 ** 9, 30, [], 1000, 79, 1),             # it leaves the floor exactly
    (1, 1000, 10, 5, [2], 1000, 1000, 0),               # beyond the floor before a bet: Tied
    (1, 20000, 10 ** 9, 20000, [1001], 1000, 19991, 1), # above the street limit
    (1, 20000, 10 ** 9, 20000, [1001], 1001, 19991, 1), # at the street limit exactly
    (1, 10, 10, 5, [1001], 1000, 10, 1),                # floor first, at the initial balance
    (0.3, 100, 3, 50, [3], 1000, 99.1, 2),
    (0.1, 100, 10, 90, [3] * 40, 0.3, 100.0, 0),        # a float stake per street on the limit
    (7, 100, 10, 90, [10 ** 30], 1000, 37, 1),          # an int stake far beyond every balance
    (1, 100, 10, 90, [2], 1000, 4.5e12, 0),             # the largest balances are taken
])
def test_session_stop_is_the_live_sessions_loop_test(args):
    assert tollgrave_odds.session_stop(*args) == live_stop(*args)


@pytest.mark.parametrize("args, error, text", [
    ((1, 100, 10, 50, [2], 1000, 100, 1002), ValueError, "a session never loses 1002 bets in a row"),
    ((1, 100, 10, 50, [2], 1000, 100, 10 ** 30), ValueError, "never loses"),
    ((1, 100, 10, 50, [2], 1000, 100, -1), ValueError, "losses must be at least 0"),
    ((1, 100, 10, 50, [2], 1000, 6e12, 0), ValueError, "balance must be at most 5e12"),
    ((1, 100, 10, 50, [2], 1000, "100", 0), TypeError, "balance must be an int or a float"),
    ((1, 100, 10, 50, (2,), 1000, 100, 0), TypeError, "progression must be a list"),
    ((1, 100, 10, 50, [2], 2e12, 100, 0), ValueError, "max_street_stake must be at most 1e12"),
])
def test_session_stop_refuses(args, error, text):
    with pytest.raises(error, match=text):
        tollgrave_odds.session_stop(*args)


SOLVES = {
    "session_odds": lambda **k: tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000, **k),
    "simulator_odds": lambda **k: tollgrave_odds.simulator_odds(1, 100, 20, 50, **k),
    "ceiling_odds": lambda **k: tollgrave_odds.ceiling_odds(100, 20, 50, 1000, **k),
}


@pytest.mark.parametrize("name", SOLVES)
def test_a_solve_past_its_cap_raises_state_limit_error_and_a_bad_argument_does_not(name):
    assert issubclass(tollgrave_odds.StateLimitError, ValueError)
    with pytest.raises(tollgrave_odds.StateLimitError):
        SOLVES[name](max_states=10)
    # Other refusals stay plain ValueErrors, so the host can tell them apart by type.
    with pytest.raises(ValueError) as refused:
        SOLVES[name](max_states=0)
    assert type(refused.value) is ValueError
    assert SOLVES[name]().states > 10
