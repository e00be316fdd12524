"""Ranking streets by their tally and expanding streets into numbers."""
import pytest

import Tollgrave


def tally(**counts):
    t = {s: 0 for s in range(1, 13)}
    t.update({int(k[1:]): v for k, v in counts.items()})
    return t


@pytest.mark.parametrize(
    "dictionnary, top",
    [
        (tally(), [1, 2, 3, 4, 5, 6, 7, 8, 9]),
        (tally(s4=5, s12=5), [4, 12, 1, 2, 3, 5, 6, 7, 8]),
        (tally(s2=2, s12=1), [2, 12, 1, 3, 4, 5, 6, 7, 8]),
        (tally(s12=3, s11=2, s10=1), [12, 11, 10, 1, 2, 3, 4, 5, 6]),
        ({"a": 1, "b": 3, "c": 2, "d": 0, "e": 3}, ["b", "e", "c", "a", "d"]),
        ({}, []),
        ({1: 1.5, 2: 2, 3: True}, [2, 1, 3]),
    ],
)
def test_top_nine_streets(dictionnary, top):
    before = dict(dictionnary)
    assert Tollgrave.top_nine_streets(dictionnary) == top
    assert dictionnary == before


def test_any_object_with_items():
    class Pairs:
        def items(self):
            return iter([(1, 0), (2, 5), (3, 1)])

    assert Tollgrave.top_nine_streets(Pairs()) == [2, 3, 1]


@pytest.mark.parametrize(
    "items, error, message",
    [
        ([(1, 1), (2, "x")], TypeError, None),
        ([(1, 1, 9)], ValueError, "too many values to unpack (expected 2)"),
        ([[1]], IndexError, None),
        ([5], TypeError, "'int' object is not subscriptable"),
    ],
)
def test_top_nine_streets_errors(items, error, message):
    class Pairs:
        def items(self):
            return items

    with pytest.raises(error) as info:
        Tollgrave.top_nine_streets(Pairs())
    if message:
        assert str(info.value) == message


@pytest.mark.parametrize(
    "streets, numbers",
    [
        ([1, 12], [1, 2, 3, 34, 35, 36]),
        ([3, 3], [7, 8, 9, 7, 8, 9]),
        ([], []),
        ((2.0,), [4.0, 5.0, 6.0]),
        ([0], [-2, -1, 0]),
        (iter([5]), [13, 14, 15]),
        ([2**70], [(2**70 - 1) * 3 + i for i in (1, 2, 3)]),
        ([True], [1, 2, 3]),
    ],
)
def test_flat_numbers(streets, numbers):
    result = Tollgrave.get_flat_numbers_from_streets(streets)
    assert result == numbers
    assert [type(n) for n in result] == [type(n) for n in numbers]


def test_flat_numbers_use_the_number_protocol():
    from fractions import Fraction
    assert Tollgrave.get_flat_numbers_from_streets([Fraction(3, 2)]) == [Fraction(5, 2), Fraction(7, 2), Fraction(9, 2)]


@pytest.mark.parametrize("streets", [5, [None], ["1"]])
def test_flat_numbers_errors(streets):
    with pytest.raises(TypeError):
        Tollgrave.get_flat_numbers_from_streets(streets)
