"""Tollgrave_Simulator on scripted spins: outcomes, spins drawn, the calls it makes."""
import itertools
import types
from decimal import Decimal
from fractions import Fraction

import pytest

import Tollgrave
from alarm import Alarm, alarm_after
from planning_model import Script, find_bet_amount, simulate

# (base_unit, initial_balance, goal, max_loss), spins, answer, spins drawn
SESSIONS = {
    # worked example: floor 50, target 110
    "example": ((1, 100, 10, 50), [0, 20, 20, 20], "yes", 4),
    "example, floats": ((1.0, 100.0, 10.0, 50.0), [0, 20, 20, 20], "yes", 4),
    "example, stake outgrows the floor": ((1, 100, 10, 50), [0, 5], "no", 2),
    "half base unit": ((0.5, 50, 5, 25), [0, 20, 20, 20], "yes", 4),
    # a win back to the reference keeps level 2: the next loss costs 27, not 9
    "win to the reference keeps the level": ((1, 100, 10, 50), [0, 20, 0], "no", 3),
    "goal 0": ((1, 100, 0, 50), [], "yes", 0),
    "goal below 0": ((1, 100, -5, 50), [], "yes", 0),
    "no room for the first stake": ((1, 100, 10, 8.99), [], "no", 0),
    "room for exactly the first stake": ((1, 100, 10, 9), [0], "no", 1),
    "7 wins": ((1, 100, 3, 9), [7], "yes", 1),
    "33 wins": ((1, 100, 3, 9), [33], "yes", 1),
    "0 loses": ((1, 100, 3, 9), [0], "no", 1),
    "6 loses": ((1, 100, 3, 9), [6], "no", 1),
    "34 loses": ((1, 100, 3, 9), [34], "no", 1),
    # inputs rounded to hundredths first
    "initial_balance 100.004 plays as 100.0": ((1, 100.004, 3, 50), [7], "yes", 1),
    "goal 3.004 plays as 3.0": ((1, 100, 3.004, 50), [7], "yes", 1),
    "max_loss 8.996 plays as 9.0": ((1, 100, 10, 8.996), [0], "no", 1),
    # 9.1 + 1.2 is 10.299999999999999 < 10.3: the credited sum is not rounded
    "credit added unrounded": ((0.1, 10, 0.3, 5), [20, 20], "yes", 2),
    # spin results that are not ints but compare like them
    "float result wins": ((1, 100, 3, 9), [20.0], "yes", 1),
    "Fraction result loses": ((1, 100, 3, 9), [Fraction(13, 2)], "no", 1),
    "bool result loses": ((1, 100, 3, 9), [True], "no", 1),
    # the exact engine: same sessions through the number protocol
    "example, Decimal": ((Decimal(1), Decimal(100), Decimal(10), Decimal(50)), [0, 20, 20, 20], "yes", 4),
    "example, Fraction": ((Fraction(1), 100, 10, 50), [0, 20, 0], "no", 3),
    # 10**30 - 36 + 36.0 is the float 1e30, which is above the int 10**30 + 10
    "huge ints, float credit": ((1, 10**30, 10, 50), [0, 20, 20, 20], "yes", 2),
}


@pytest.mark.parametrize("args, spins, answer, drawn", SESSIONS.values(), ids=SESSIONS.keys())
def test_session(play, args, spins, answer, drawn):
    result, script = play(args, spins)
    assert result == answer and type(result) is str
    assert script.drawn == drawn


# The call log of a replaced find_bet_amount in the worked example: (Level, balance, reference)
# for the loop test, the stake and (after wins) the credit, with int balances until the first win.
EXAMPLE_STAKE_CALLS = [
    (1, 100, 100), (1, 100, 100),                    # spin 1, loss
    (2, 91, 100), (2, 91, 100), (2, 64, 100),        # spin 2, win back to 100.0
    (2, 100.0, 100), (2, 100.0, 100), (2, 73.0, 100),  # spin 3, win above the reference
    (1, 109.0, 109.0), (1, 109.0, 109.0), (1, 100.0, 109.0),  # spin 4
    (1, 112.0, 112.0),                               # loop test that ends the session
]


def test_replaced_find_bet_amount_sees_every_use(monkeypatch):
    script = Script([0, 20, 20, 20])
    monkeypatch.setattr(Tollgrave, "Quantara", script)
    monkeypatch.setattr(Tollgrave, "find_bet_amount", script.logging_stake)
    assert Tollgrave.Tollgrave_Simulator(1, 100, 10, 50) == "yes"
    expected = [
        (("int", repr(level)), ("int", "3"), ("int", "1"), ("str", "'Agressive'"),
         (type(balance).__name__, repr(balance)), (type(ref).__name__, repr(ref)))
        for level, balance, ref in EXAMPLE_STAKE_CALLS
    ]
    assert script.log == expected


def test_replaced_find_bet_amount_result_is_used(play, monkeypatch):
    monkeypatch.setattr(Tollgrave, "find_bet_amount", lambda *args: 100)
    result, script = play((1, 100, 10, 50), [20] * 3)
    assert (result, script.drawn) == ("no", 0)  # 100 >= 50 + 100 fails at once


def test_loop_test_subtracts_before_asking_for_the_stake(monkeypatch):
    calls = []
    monkeypatch.setattr(Tollgrave, "find_bet_amount", lambda *args: calls.append(args) or 9)
    with pytest.raises(TypeError, match="unsupported operand type"):
        Tollgrave.Tollgrave_Simulator(1, Decimal(100), 10, 50.0)
    assert calls == []


def test_names_resolved_at_each_use(monkeypatch):
    second = Script([20, 20, 20])

    class First(Script):
        def spin_wheel(self):
            Tollgrave.Quantara = second  # from the next spin on
            return super().spin_wheel()

    first = First([0, 0, 0])
    monkeypatch.setattr(Tollgrave, "Quantara", first)
    assert Tollgrave.Tollgrave_Simulator(1, 100, 10, 50) == "yes"
    assert (first.drawn, second.drawn) == (1, 3)


class PlainHost:
    pass


@pytest.mark.parametrize("make_host", [types.SimpleNamespace, lambda: types.ModuleType("host"), PlainHost])
def test_quantara_attribute_replaced_between_spins(monkeypatch, make_host):
    drawn = []
    host = make_host()

    def losing():
        drawn.append("loss")
        host.spin_wheel = winning
        return 0

    def winning():
        drawn.append("win")
        return 20

    host.spin_wheel = losing
    monkeypatch.setattr(Tollgrave, "Quantara", host)
    assert Tollgrave.Tollgrave_Simulator(1, 100, 10, 50) == "yes"
    assert drawn == ["loss", "win", "win", "win"]


def test_quantara_module_given_a_new_class_between_spins(monkeypatch):
    # no dict changes here: only the class says where spin_wheel now comes from
    host = types.ModuleType("host")
    drawn = []

    class Relocated(types.ModuleType):
        @property
        def spin_wheel(self):
            return lambda: drawn.append("win") or 20

    def losing():
        drawn.append("loss")
        host.__class__ = Relocated
        return 0

    host.spin_wheel = losing
    monkeypatch.setattr(Tollgrave, "Quantara", host)
    Tollgrave.Tollgrave_Simulator(1, 100, 10, 50)  # let earlier sessions' answers settle in
    host.__class__ = types.ModuleType
    drawn.clear()
    assert Tollgrave.Tollgrave_Simulator(1, 100, 10, 50) == "yes"
    assert drawn == ["loss", "win", "win", "win"]


class Pocket:
    """A spin result that records how the win test compares it."""

    def __init__(self, low, high):
        self.answers = {"ge": low, "le": high}
        self.asked = []

    def __ge__(self, other):  # 7 <= result, reflected
        self.asked.append(("ge", other))
        return self.answers["ge"]

    def __le__(self, other):  # result <= 33
        self.asked.append(("le", other))
        return self.answers["le"]


@pytest.mark.parametrize("low, high, asked, answer", [
    (True, True, [("ge", 7), ("le", 33)], "yes"),
    (True, False, [("ge", 7), ("le", 33)], "no"),
    (False, True, [("ge", 7)], "no"),
    (1, [], [("ge", 7), ("le", 33)], "no"),  # truth values, not identity with True
])
def test_win_test_is_a_chained_comparison(play, low, high, asked, answer):
    pocket = Pocket(low, high)
    result, _ = play((1, 100, 3, 9), [pocket])
    assert pocket.asked == asked
    assert result == answer


@pytest.mark.parametrize("args, spins, error, text", [
    ((1, 100, 3, 9), ["20"], TypeError, "'<=' not supported between instances of 'int' and 'str'"),
    ((1, 100, 10, 50), [], IndexError, "list index out of range"),  # the wheel's own exception
    (("1", 100, 10, 50), [], TypeError, "type str doesn't define __round__ method"),
    ((1, "100", 10, 50), [], TypeError, "type str doesn't define __round__ method"),
    ((1e-300, 0, 1, 1e300), [0] * 2000, OverflowError, "int too large to convert to float"),
])
def test_errors_propagate(play, args, spins, error, text):
    with pytest.raises(error) as raised:
        play(args, spins)
    assert str(raised.value) == text


@pytest.mark.parametrize("base_unit", [0, -1, 0.0, -0.0, -0.5, Decimal("0.00"), Fraction(-1, 2)])
def test_base_unit_of_zero_or_less_refused_before_the_first_spin(play, base_unit):
    with pytest.raises(ValueError, match="base_unit must be greater than 0") as raised:
        play((base_unit, 100, 10, 50), [20] * 10)
    assert repr(base_unit) in str(raised.value)
    assert Tollgrave.Quantara.drawn == 0


@pytest.mark.parametrize("args, answer", [
    ((0, 100, 0, 50), "yes"),  # goal reached already
    ((-1, 100, 10, -20), "no"),  # no room: the floor is above the balance
])
def test_base_unit_of_zero_or_less_plays_a_session_without_spins(play, args, answer):
    assert play(args, [20]) == (answer, Tollgrave.Quantara)
    assert Tollgrave.Quantara.drawn == 0


@pytest.mark.parametrize("name", ["Quantara", "find_bet_amount"])
def test_missing_name_raises_name_error(play, delattr_in_place, name):
    delattr_in_place(Tollgrave, name)
    with pytest.raises(NameError, match=f"name '{name}' is not defined"):
        Tollgrave.Tollgrave_Simulator(1, 100, 10, 50)


def test_model_agrees_with_worked_example():
    # the Python model that the differential tests compare the engine with
    ns = types.SimpleNamespace(find_bet_amount=find_bet_amount, Quantara=Script([0, 20, 20, 20]))
    assert simulate(ns, 1, 100, 10, 50) == "yes" and ns.Quantara.drawn == 4


def test_endless_session_can_be_interrupted(monkeypatch):
    # stakes of 0.0 at level 1 and nothing but wins: the balance never moves, the session never
    # ends; a signal handler's exception must still get through (the wheel runs dry long after)
    monkeypatch.setattr(Tollgrave, "Quantara",
                        types.SimpleNamespace(spin_wheel=itertools.repeat(20, 50_000_000).__next__))
    with pytest.raises(Alarm), alarm_after(0.01):
        Tollgrave.Tollgrave_Simulator(0.0001, 100, 10, 50)
