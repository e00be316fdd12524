"""What the two functions accept, what they refuse (a ValueError or TypeError naming the
argument), and the result objects they return."""
import math
from decimal import Decimal
from fractions import Fraction

import pytest

import tollgrave_odds

SIM = (1, 100, 10, 50)
SESSION = (1, 100, 10, 50, [2, 3], 100)
SIM_NAMES = ["base_unit", "initial_balance", "goal", "max_loss"]
SESSION_NAMES = SIM_NAMES + ["progression", "max_street_stake"]


class Index:
    """An int-like object (numpy's ints are such)."""
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def with_arg(args, names, name, value):
    args = list(args)
    args[names.index(name)] = value
    return args


BAD_AMOUNTS = [
    # (value, exception, words the message must hold)
    ("1", TypeError, "must be an int or a float, not str"),
    (None, TypeError, "not NoneType"),
    (Decimal(1), TypeError, "not decimal.Decimal"),
    (Fraction(1, 2), TypeError, "not Fraction"),
    (True, TypeError, "not bool"),
    (math.nan, ValueError, "must be a finite number"),
    (math.inf, ValueError, "must be a finite number"),
    (-math.inf, ValueError, "must be a finite number"),
    (10 ** 13, ValueError, "at most 1e12"),
    (-2e12, ValueError, "at most 1e12"),
    (10 ** 400, ValueError, "at most 1e12"),
]


# Every amount argument of both functions (the progression is a list, tested apart).
AMOUNT_ARGUMENTS = [
    pytest.param(fn, args, names, name, id=f"{fn.__name__}-{name}")
    for fn, args, names in ((tollgrave_odds.simulator_odds, SIM, SIM_NAMES),
                            (tollgrave_odds.session_odds, SESSION, SESSION_NAMES))
    for name in names if name != "progression"
]


@pytest.mark.parametrize("value, error, words", BAD_AMOUNTS)
@pytest.mark.parametrize("fn, args, names, name", AMOUNT_ARGUMENTS)
def test_both_functions_refuse_bad_amounts(fn, args, names, name, value, error, words):
    with pytest.raises(error, match=f"^{name} ") as e:
        fn(*with_arg(args, names, name, value))
    assert words in str(e.value)


@pytest.mark.parametrize("base_unit", [0, 0.0, -0.0, -1, -0.01, Index(0)])
def test_base_unit_must_be_positive(base_unit):
    for fn, args in ((tollgrave_odds.simulator_odds, SIM), (tollgrave_odds.session_odds, SESSION)):
        with pytest.raises(ValueError, match="^base_unit must be greater than 0"):
            fn(base_unit, *args[1:])


@pytest.mark.parametrize("progression, error, words", [
    ((2, 3), TypeError, "progression must be a list of positive ints, not tuple"),
    ("2,3", TypeError, "not str"),
    (0, TypeError, "not int"),
    ([2, 2.0], TypeError, "item 1 is float"),
    ([True], TypeError, "item 0 is bool"),
    ([2, "3"], TypeError, "item 1 is str"),
    ([2, 0], ValueError, "item 1 is 0"),
    ([-1], ValueError, "item 0 is -1"),
    ([3, -(10 ** 30)], ValueError, "item 1 is -1000000000000000000000000000000"),
])
def test_progression_must_be_a_list_of_positive_ints(progression, error, words):
    with pytest.raises(error, match="^progression ") as e:
        tollgrave_odds.session_odds(1, 100, 10, 50, progression, 100)
    assert words in str(e.value)


def test_numbers_are_taken_by_value():
    class IntSub(int):
        def __sub__(self, other):
            raise AssertionError("never called")

    class FloatSub(float):
        def __round__(self, ndigits=None):
            raise AssertionError("never called")

    assert tollgrave_odds.simulator_odds(IntSub(1), FloatSub(100.0), Index(10), 50) == \
        tollgrave_odds.simulator_odds(1, 100.0, 10, 50)
    assert tollgrave_odds.session_odds(1, 100, 10, 50, [IntSub(2), 3], FloatSub(100)) == \
        tollgrave_odds.session_odds(*SESSION)


@pytest.mark.parametrize("fn, args, kwargs, message", [
    (tollgrave_odds.simulator_odds, SIM[:3], {}, "missing required argument 'max_loss' (pos 4)"),
    (tollgrave_odds.simulator_odds, SIM + (5,), {}, "takes at most 4 positional arguments (5 given)"),
    (tollgrave_odds.simulator_odds, SIM, {"goal": 1}, "given by name ('goal') and position (3)"),
    (tollgrave_odds.simulator_odds, SIM, {"max_state": 1}, "'max_state' is an invalid keyword argument"),
    (tollgrave_odds.session_odds, SESSION[:5], {"max_states": 10}, "missing required argument 'max_street_stake'"),
])
def test_argument_binding(fn, args, kwargs, message):
    with pytest.raises(TypeError) as e:
        fn(*args, **kwargs)
    assert message in str(e.value)


def test_arguments_by_keyword():
    by_name = tollgrave_odds.session_odds(max_street_stake=100, progression=[2, 3], max_loss=50, goal=10,
                                          initial_balance=100, base_unit=1, max_states=1000)
    assert by_name == tollgrave_odds.session_odds(*SESSION)


@pytest.mark.parametrize("cap, error, words", [
    (0, ValueError, "max_states must be at least 1, got 0"),
    (-5, ValueError, "at least 1"),
    (-(10 ** 30), ValueError, "at least 1"),
    (2.5, TypeError, "max_states must be an int, not float"),
    (True, TypeError, "not bool"),
])
def test_max_states_must_be_a_positive_int(cap, error, words):
    with pytest.raises(error) as e:
        tollgrave_odds.simulator_odds(*SIM, max_states=cap)
    assert words in str(e.value)


# The simulator's chance is what Tollgrave_Percentage estimates; a live ledger (another
# progression) is pointed at its own bounded solve instead.
@pytest.mark.parametrize("fn, args, way_on", [
    (tollgrave_odds.simulator_odds, (0.2, 1000, 500, 500), "Tollgrave_Percentage"),
    (tollgrave_odds.session_odds, (0.2, 1000, 500, 500, [2, 3], 1000), "drop_below"),
])
def test_past_max_states_suggests_the_way_on(fn, args, way_on):
    with pytest.raises(ValueError) as e:
        fn(*args, max_states=5000)
    message = str(e.value)
    assert "more than 5000 states (5001 so far)" in message and way_on in message
    assert fn is tollgrave_odds.simulator_odds or "Tollgrave_Percentage" not in message
    assert fn(*args, max_states=10 ** 30).states > 5000  # a huge cap is no cap


def test_simulator_result():
    odds = tollgrave_odds.simulator_odds(*SIM)
    assert type(odds) is tollgrave_odds.SimulatorOdds
    assert repr(odds) == (f"tollgrave_odds.SimulatorOdds(win={odds.win!r}, "
                          f"expected_spins={odds.expected_spins!r}, states=23)")
    win, spins, states = odds
    assert (win, spins, states) == (odds.win, odds.expected_spins, odds.states)
    assert type(win) is float and type(states) is int
    with pytest.raises(AttributeError):
        odds.win = 1.0


def test_session_result():
    odds = tollgrave_odds.session_odds(*SESSION)
    assert type(odds) is tollgrave_odds.SessionOdds
    shown = repr(odds)
    assert shown.startswith("tollgrave_odds.SessionOdds(won=") and "final_balances" not in shown
    for name in ("lost=", "table_limit=", "tied=", "expected_bets=", "expected_balance=", "states=21)"):
        assert name in shown
    assert len(odds) == 7  # the list of final balances is an attribute only
    balances = [b for b, _ in odds.final_balances]
    assert balances == sorted(balances) and len(set(balances)) == len(balances)
    assert all(type(b) is float and 0 < p <= 1 for b, p in odds.final_balances)
    with pytest.raises(AttributeError):
        odds.final_balances = []
