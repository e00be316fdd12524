"""Stakes made from chips: exact in cents, fewest chips, and the two plan shapes."""
import pytest
from hypothesis import given, settings, strategies as st

from refhost.table.chips import OLD_WAY, best_combination, optimize_bet_placement
from refhost.table.money import to_cents
from refhost.table.catalog import spec_for

LIGHTNING = spec_for("Evolution", "Lightning").chips   # 0.2 0.5 1 2 5 25 100 500 1000
AUTO = spec_for("Evolution", "Auto").chips             # 0.1 0.5 1 5 10 25 100 500
IMMERSIVE = spec_for("Evolution", "Immersive").chips   # 0.5 1 2.5 5 25 125 500


def cents_of(combo):
    return sum(to_cents(chip) * n for chip, n in combo.items())


@pytest.mark.parametrize("chips, stake, expected", [
    (LIGHTNING, 2, {2: 1}),
    (LIGHTNING, 6, {5: 1, 1: 1}),
    (LIGHTNING, 7.3, {5: 1, 1: 1, 0.5: 1, 0.2: 4}),
    (LIGHTNING, 0.6, {0.2: 3}),                     # 0.5 + 0.1 cannot be laid
    (LIGHTNING, 0.3, {0.2: 1}),                     # unreachable: the largest amount below
    (LIGHTNING, 0.1, {}),                           # below the smallest chip
    (LIGHTNING, 0, {}),
    (LIGHTNING, 25000.4, {1000: 25, 0.2: 2}),
    (AUTO, round(2.7 / 9, 2), {0.1: 3}),            # 0.3 as a float, 30 cents exactly
    (AUTO, 0.7, {0.5: 1, 0.1: 2}),
    (IMMERSIVE, 7.5, {5: 1, 2.5: 1}),
    ((1, 3, 4), 6, {3: 2}),                         # fewest chips, not largest first
    ((0.1, 0.2, 0.2), 0.4, {0.2: 2}),               # duplicate chip values count once
])
def test_best_combination(chips, stake, expected):
    combo = best_combination(chips, stake)
    assert combo == expected
    assert list(combo) == sorted(combo, reverse=True), "largest chip first"
    assert all(isinstance(n, int) for n in combo.values())


def test_best_combination_of_a_huge_stake_stays_exact():
    combo = best_combination(LIGHTNING, 1_000_000.4)
    assert cents_of(combo) == 100_000_040
    assert combo[1000] == 1000


def _fewest_by_search(chips, target):
    """Fewest chips for each amount up to target, by breadth-first search."""
    coins = sorted({to_cents(c) for c in chips})
    seen = {0: 0}
    frontier = [0]
    while frontier:
        nxt = []
        for amount in frontier:
            for coin in coins:
                a = amount + coin
                if a <= target and a not in seen:
                    seen[a] = seen[amount] + 1
                    nxt.append(a)
        frontier = nxt
    return seen


@settings(max_examples=150, deadline=None)
@given(chips=st.sampled_from([LIGHTNING, AUTO, IMMERSIVE, (0.2, 0.3, 0.7)]),
       cents=st.integers(0, 3000))
def test_best_combination_is_the_fewest_chips_for_the_largest_reachable_amount(chips, cents):
    combo = best_combination(chips, cents / 100)
    reachable = _fewest_by_search(chips, cents)
    best_amount = max(reachable)
    assert cents_of(combo) == best_amount
    assert sum(combo.values()) == reachable[best_amount]


@pytest.mark.parametrize("chips, total, expected", [
    (LIGHTNING, 18, ([2], [0])),
    (LIGHTNING, 72, ([2], [2])),                    # 8 per street: one 2, doubled twice
    (LIGHTNING, 3.6, ([0.2], [1])),
    (LIGHTNING, round(9 * 3.2, 2), ([0.2], [4])),
    (LIGHTNING, 9000, ([1000], [0])),
    (LIGHTNING, 54, OLD_WAY),                       # 6 per street
    (LIGHTNING, 10, OLD_WAY),                       # not whole cents per street
    (LIGHTNING, 0, OLD_WAY),
    (AUTO, 1.8, ([0.1], [1])),
    (AUTO, 2.7, OLD_WAY),                           # 0.3 = 3 x 0.1, not a power of two
    (IMMERSIVE, 90, ([5], [1])),                    # the largest chip that fits
    (IMMERSIVE, 22.5, ([2.5], [0])),
])
def test_optimize_bet_placement(chips, total, expected):
    assert optimize_bet_placement(chips, 9, total) == expected


@pytest.mark.parametrize("amount, cents", [(0.3, 30), (2.675, 268), (100, 10000), (1e-3, 0)])
def test_to_cents_reads_the_decimal_text(amount, cents):
    assert to_cents(amount) == cents
