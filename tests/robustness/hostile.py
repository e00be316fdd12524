"""Hostile argument values: odd types, edge numbers and objects whose special methods misbehave."""
import math

from hypothesis import strategies as st


class Boom(Exception):
    """Raised by the misbehaving objects below."""


def _raise(*args, **kwargs):
    raise Boom("hostile")


class RaisingEq:
    __eq__ = __ne__ = _raise
    __hash__ = object.__hash__


class RaisingOrder:
    __lt__ = __le__ = __gt__ = __ge__ = _raise


class OddEq:
    """Comparisons answer with objects whose truth value raises."""
    class _Truthless:
        def __bool__(self):
            raise Boom("no truth")

    def __eq__(self, other):
        return self._Truthless()

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__
    __hash__ = object.__hash__


class OddArithmetic:
    """Arithmetic answers with strings, so the next step meets a str."""
    def _odd(self, *args):
        return "odd"

    __add__ = __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = _odd
    __truediv__ = __rtruediv__ = __floordiv__ = __rfloordiv__ = __pow__ = __rpow__ = _odd
    __round__ = _odd


class RaisingArithmetic:
    __add__ = __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = _raise
    __truediv__ = __rtruediv__ = __floordiv__ = __rfloordiv__ = __pow__ = __rpow__ = _raise
    __round__ = __index__ = __int__ = __float__ = _raise


class RaisingIter:
    __iter__ = _raise


class IterRaisesMidway:
    def __iter__(self):
        yield 1
        raise Boom("midway")


class RaisingItems(dict):
    items = _raise


class OddItems:
    def items(self):
        return [(1, object()), (2, "x"), 3]


class RaisingGet:
    get = _raise


class IntSub(int):
    def __eq__(self, other):
        return NotImplemented

    __hash__ = int.__hash__

    def __sub__(self, other):
        return IntSub(int(self) - 1)


class FloatSub(float):
    def __round__(self, ndigits=None):
        return "rounded"


class StrSub(str):
    def strip(self, *args):
        return self

    def split(self, *args):
        return [StrSub("1"), 5, None]


class DictSub(dict):
    def get(self, key, default=None):
        return StrSub("2,3")


class ListSub(list):
    def __add__(self, other):
        raise Boom("no concatenation")

    def __iter__(self):
        raise Boom("no iteration")


class DeepList(list):
    pass


def _deep(n):
    value = []
    for _ in range(n):
        value = [value]
    return value


ODD_OBJECTS = [
    RaisingEq(), RaisingOrder(), OddEq(), OddArithmetic(), RaisingArithmetic(), RaisingIter(),
    IterRaisesMidway(), RaisingItems({1: 1}), OddItems(), RaisingGet(), IntSub(5), FloatSub(0.5),
    StrSub("2,4"), DictSub(), ListSub([1, 2]), object(), type, print, _deep(200),
]

SCALARS = st.one_of(
    st.none(),
    st.booleans(),
    st.integers(),
    st.integers(min_value=-(2**200), max_value=2**200),
    st.sampled_from([0, 1, -1, 2**53, 2**63, -(2**64), 10**400]),
    st.floats(allow_nan=True, allow_infinity=True),
    st.sampled_from([math.nan, math.inf, -math.inf, -0.0, 5e-324, 1.7976931348623157e308]),
    st.text(max_size=12),
    st.sampled_from(["Agressive", "Conservative", "Stake_us", "", ",", "2,4,6", "a,b"]),
    st.binary(max_size=8),
    st.sampled_from(ODD_OBJECTS),
)

hostile = st.recursive(
    SCALARS,
    lambda children: st.one_of(
        st.lists(children, max_size=4),
        st.tuples(children, children),
        st.dictionaries(st.one_of(st.integers(-3, 14), st.text(max_size=3)), children, max_size=4),
        st.frozensets(st.integers(-3, 40), max_size=4),
    ),
    max_leaves=6,
)


# Numbers of every kind the arithmetic may meet, and a few that only look like numbers.
from decimal import Decimal  # noqa: E402

numbers = st.one_of(
    st.integers(-50, 500),
    st.integers(),
    st.floats(allow_nan=True, allow_infinity=True),
    st.floats(min_value=-1000, max_value=1000).map(lambda x: round(x, 2)),
    st.decimals(allow_nan=False, allow_infinity=False, places=2, min_value=-1000, max_value=1000),
    st.fractions(max_denominator=50),
    st.sampled_from([IntSub(3), FloatSub(0.25), True, False, Decimal("NaN"), OddArithmetic(),
                     RaisingArithmetic(), RaisingOrder(), OddEq()]),
)
progression_text = st.one_of(
    st.text(alphabet="0123456789,-_ +.\tx", max_size=24),
    st.lists(st.integers(-10**30, 10**30), max_size=6).map(lambda v: ",".join(map(str, v))),
)
modes = st.one_of(st.sampled_from(["Agressive", "Conservative"]), st.sampled_from(
    ["agressive", "Aggressive", "Conservative ", StrSub("Agressive")]))
