"""Money in whole cents, so that chips add up exactly."""
from decimal import ROUND_HALF_EVEN, Decimal, InvalidOperation


def to_cents(amount):
    """Whole cents of an amount, read through its decimal text (0.3 is 30 cents, not 29.99...)."""
    if isinstance(amount, bool):
        raise TypeError("an amount of money cannot be a bool")
    value = amount if isinstance(amount, Decimal) else Decimal(str(amount))
    return int((value * 100).to_integral_value(rounding=ROUND_HALF_EVEN))


def from_cents(cents):
    """The float nearest to cents / 100, the same value round(x, 2) gives."""
    return cents / 100


def is_whole_cents(amount):
    """True when an amount, read through its decimal text, is a whole number of cents: the
    table's account and chips know no smaller part (0.001 or 100.004 are not)."""
    if isinstance(amount, bool):
        return False
    try:
        cents = (amount if isinstance(amount, Decimal) else Decimal(str(amount))) * 100
    except (InvalidOperation, ValueError):
        return False
    return cents.is_finite() and cents == cents.to_integral_value()
