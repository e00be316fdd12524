"""find_bet_amount: the stake for one spin, to the last bit."""
import math
import random
from decimal import Decimal
from fractions import Fraction

import pytest

import Tollgrave
from models import find_bet_amount as reference


WORKED = [
    ("Agressive", 3, 0.5, 1, 0, 0, 4.5),
    ("Agressive", 3, 0.5, 2, 0, 0, 13.5),
    ("Agressive", 3, 0.5, 3, 0, 0, 27.0),
    ("Agressive", 3, 0.5, 4, 0, 0, 54.0),
    ("Agressive", 3, 0.5, 5, 0, 0, 108.0),
    ("Agressive", 3, 0.5, 6, 0, 0, 216.0),
    *[("Agressive", 3, 1, level, 0, 0, stake) for level, stake in zip(range(1, 7), (9, 27, 54, 108, 216, 432))],
    ("Agressive", 7, 0.1, 1, 0, 0, 0.9),
    ("Conservative", 3, 0.5, 3, 92.3, 100, 27.0),
    ("Conservative", 3, 0.5, 3, 96.05, 100, 18.0),
    ("Conservative", 3, 0.05, 2, 49.87, 50, 0.63),
    ("Conservative", 3, 0.5, 2, 100, 100, 0.0),
    ("Conservative", 3, 0.5, 2, 105, 100, -22.5),
    ("Conservative", 3, 0.5, 1, 105, 100, 4.5),
    ("Conservative", 3, 0.5, 2, 97, 100, 13.5),   # Delta 3 equals the threshold: the partial path
    ("Conservative", 3, 0.1, 2, 99.5, 100, 2.7),  # base unit 0.1 takes the 0.1 step
    ("Conservative", 3, 0.09, 2, 99.5, 100, 2.25),
    ("Agressive", 3, 1, 0, 0, 0, 6.75),            # level 0: 2 ** -2
    ("Agressive", 3, 1, 1.0, 0, 0, 9),
    ("nonsense", 3, 2, 1, 0, 0, 18),
]


@pytest.mark.parametrize("mode, prog, base_unit, level, balance, ib1, expected", WORKED)
def test_worked_examples(mode, prog, base_unit, level, balance, ib1, expected):
    result = Tollgrave.find_bet_amount(level, prog, base_unit, mode, balance, ib1)
    assert result == expected
    assert type(result) is type(expected)
    assert result == reference(level, prog, base_unit, mode, balance, ib1)


@pytest.mark.parametrize("mode", ["agressive", "Aggressive", "conservative", None, 3])
def test_unknown_mode_above_level_one(mode):
    with pytest.raises(UnboundLocalError) as info:
        Tollgrave.find_bet_amount(2, 3, 1, mode, 0, 0)
    assert str(info.value) == "local variable 'bet_amount' referenced before assignment"


@pytest.mark.parametrize(
    "args, error",
    [
        ((2, 3, "1", "Agressive", 0, 0), TypeError),
        ((2, 3, 1, "Conservative", "a", 0), TypeError),
        ((2, 3, None, "Conservative", 0, 0), TypeError),
        ((2000, 3, 0.5, "Agressive", 0, 0), OverflowError),
    ],
)
def test_arithmetic_errors_propagate(args, error):
    with pytest.raises(error):
        Tollgrave.find_bet_amount(*args)


@pytest.mark.parametrize(
    "args",
    [
        (2, 3, Decimal("0.35"), "Agressive", 0, 0),
        (3, Fraction(1, 3), Fraction(1, 7), "Agressive", 0, 0),
        (2, 3, Decimal("0.05"), "Conservative", Decimal("49.87"), Decimal("50")),
        (2000, 3, 1, "Agressive", 0, 0),
    ],
)
def test_other_number_types(args):
    result = Tollgrave.find_bet_amount(*args)
    expected = reference(*args)
    assert result == expected and type(result) is type(expected)


def test_math_is_looked_up_at_use(monkeypatch):
    calls = []
    monkeypatch.setattr(Tollgrave, "math", type("M", (), {"ceil": staticmethod(lambda x: calls.append(x) or 1)}))
    assert Tollgrave.find_bet_amount(2, 3, 0.5, "Conservative", 99, 100) == 0.9
    assert calls == [5.0]


def test_random_floats_match_python():
    rng = random.Random(1234)
    for _ in range(20000):
        base = rng.choice([rng.uniform(0.01, 5), round(rng.uniform(0, 5), rng.randint(0, 3)), rng.randint(1, 9) / 200])
        level = rng.randint(-2, 12)
        mode = rng.choice(["Agressive", "Conservative"])
        balance, ib1 = round(rng.uniform(0, 300), 2), round(rng.uniform(0, 300), rng.randint(0, 3))
        prog = rng.choice([3, 2, 1.5])
        got = Tollgrave.find_bet_amount(level, prog, base, mode, balance, ib1)
        want = reference(level, prog, base, mode, balance, ib1)
        assert got == want and type(got) is type(want) and math.copysign(1, got) == math.copysign(1, want), (
            level, prog, base, mode, balance, ib1)


def test_math_ceil_is_fetched_before_its_argument(monkeypatch):
    """`math.ceil(Delta * 100 / 2)`: the callee is found before the argument is worked out, so a
    Delta whose arithmetic rebinds `math` still meets the ceil that was bound when the call began."""
    used = []

    def ceil_of(tag):
        return staticmethod(lambda x: used.append(tag) or 1)

    first = type("First", (), {"ceil": ceil_of("first")})
    later = type("Later", (), {"ceil": ceil_of("later")})

    class Shortfall:
        def __gt__(self, other):
            return False

        def __mul__(self, other):
            Tollgrave.math = later
            return 10.0

    class Reference:
        def __sub__(self, other):
            return type("Unrounded", (), {"__round__": lambda self, n: Shortfall()})()

    monkeypatch.setattr(Tollgrave, "math", first)
    assert Tollgrave.find_bet_amount(2, 3, 0.05, "Conservative", 0, Reference()) == 0.09
    assert used == ["first"]
