"""How a stake is made from a table's chips.

Two plans, as the engine's bet placement expects them:

- the optimised plan (``bets``, ``doubles``): one chip on every street, then the table's double
  control pressed so many times; possible when the stake per street is one chip value times a
  power of two;
- otherwise "Old way", and the engine asks ``best_combination`` for the chips of one street.
"""
from functools import lru_cache
from math import gcd

from .money import is_whole_cents, to_cents

OLD_WAY = "Old way"

# Beyond a few of the largest chip the remainder is filled by search and the rest taken
# greedily, so a huge stake costs no more than a modest one.
_SEARCH_SPAN = 2


def _chips_by_value(chips):
    """(cents, chip) pairs, largest first, one per distinct value, positive values only."""
    seen = {}
    for chip in chips:
        cents = to_cents(chip)
        if cents > 0 and cents not in seen:
            seen[cents] = chip
    return sorted(seen.items(), reverse=True)


def optimize_bet_placement(chips, streets, total_stake):
    """("Old way") or ([chip], [presses]) so that one chip on each street, doubled, makes the
    stake."""
    total = to_cents(total_stake)
    if not isinstance(streets, int) or streets <= 0 or total <= 0 or total % streets:
        return OLD_WAY
    per_street = total // streets
    for cents, chip in _chips_by_value(chips):
        times, rest = divmod(per_street, cents)
        if rest == 0 and times & (times - 1) == 0:
            return [chip], [times.bit_length() - 1]
    return OLD_WAY


def best_combination(chips, stake):
    """{chip: count}, largest chip first, with the fewest chips that make ``stake`` exactly.

    When the chips cannot make the stake exactly, the combination makes the largest amount below it;
    a stake below the smallest chip gives an empty mapping.
    """
    ordered = _chips_by_value(chips)
    target = to_cents(stake)
    if target <= 0 or not ordered:
        return {}
    counts = _fewest(tuple(cents for cents, _ in ordered), target)
    return {chip: n for (cents, chip), n in zip(ordered, counts) if n}


def can_lay(chips, stake):
    """True when the chips make ``stake`` exactly: a stake of whole cents, more than none."""
    if not is_whole_cents(stake) or to_cents(stake) <= 0:
        return False
    combo = best_combination(chips, stake)
    return sum(to_cents(c) * n for c, n in combo.items()) == to_cents(stake)


@lru_cache(maxsize=4096)
def _fewest(denominations, target):
    """Counts per denomination (same order) summing to the largest reachable amount <= target."""
    unit = 0
    for d in denominations:
        unit = gcd(unit, d)
    largest = denominations[0] // unit
    amount = target // unit
    head = max(0, amount // largest - _SEARCH_SPAN)
    amount -= head * largest

    coins = [d // unit for d in denominations]
    inf = amount + 1
    fewest = [0] + [inf] * amount
    last = [-1] * (amount + 1)
    for value in range(1, amount + 1):
        best, pick = inf, -1
        for i, coin in enumerate(coins):
            if coin <= value and fewest[value - coin] + 1 < best:
                best, pick = fewest[value - coin] + 1, i
        fewest[value], last[value] = best, pick

    reach = amount
    while reach > 0 and fewest[reach] >= inf:
        reach -= 1
    counts = [0] * len(coins)
    counts[0] += head
    while reach > 0:
        i = last[reach]
        counts[i] += 1
        reach -= coins[i]
    return tuple(counts)
