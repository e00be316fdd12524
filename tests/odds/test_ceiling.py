"""The ceiling: the best chance any sequence of nine-street bets has, against models that search
every policy (small cases) or bracket the optimum from both sides (larger ones), and as a bound
on the plans the session can play."""
import itertools

import numpy as np
import pytest

import tollgrave_odds

from alarm import Alarm, alarm_after

WIN, LOSS = 27 / 37, 10 / 37


def makeable(chips, limit):
    """The amounts in cents up to `limit` that are sums of the chips (cents), by a plain search."""
    if chips is None:
        return set(range(1, limit + 1))
    made, frontier = set(), {0}
    while frontier:
        frontier = {s + c for s in frontier for c in chips if s + c <= limit} - made
        made |= frontier
    return made


def bets(i, limit, amounts=None):
    """Every bet (cents per street) open at i cents above the floor."""
    return [a for a in range(1, min(limit, i // 9) + 1) if amounts is None or a in amounts]


def policy_chance(n, policy):
    """The chance of reaching n cents above the floor from each balance under a stationary policy
    {i: a}, by one linear solve: x_i - WIN x_(i+3a) - LOSS x_(i-9a) = WIN [i+3a >= n]."""
    a_matrix, rhs = np.eye(n), np.zeros(n)
    for i, a in policy.items():
        up, down = i + 3 * a, i - 9 * a
        if up >= n:
            rhs[i] += WIN
        else:
            a_matrix[i, up] -= WIN
        a_matrix[i, down] -= LOSS
    return np.linalg.solve(a_matrix, rhs)


def best_by_every_policy(n, limit, start, amounts=None):
    """The best chance from `start` over every stationary policy (optimal for a chain that ends)."""
    open_states = [i for i in range(n) if bets(i, limit, amounts)]
    return max(policy_chance(n, dict(zip(open_states, choice)))[start]
               for choice in itertools.product(*(bets(i, limit, amounts) for i in open_states)))


def bracket(n, limit, amounts=None):
    """Value iteration over every bet from 0 (rises to the optimum) and from 1 (falls to it): the
    optimum lies between, at every balance."""
    low, high = np.zeros(n + 3 * max(limit, 1)), np.ones(n + 3 * max(limit, 1))
    low[n:] = 1.0
    choices = [np.array(bets(i, limit, amounts), dtype=int) for i in range(n)]
    while True:
        for v in (low, high):
            for i in range(n - 1, -1, -1):
                a = choices[i]
                v[i] = np.max(WIN * v[i + 3 * a] + LOSS * v[i - 9 * a]) if len(a) else 0.0
        if np.max(high[:n] - low[:n]) < 1e-13:
            break
    return low, high


@pytest.mark.parametrize("balance, goal, loss, limit", [
    # cents as euros: (start, goal, loss limit, limit per street)
    (0.20, 0.10, 0.20, 0.02),
    (0.25, 0.05, 0.25, 0.03),
    (0.18, 0.12, 0.18, 0.01),
    (0.30, 0.06, 0.12, 0.02),
])
def test_ceiling_is_the_best_of_every_policy(balance, goal, loss, limit):
    n, start = round(100 * (goal + loss)), round(100 * loss)
    got = tollgrave_odds.ceiling_odds(balance, goal, loss, limit)
    assert got.chance == pytest.approx(best_by_every_policy(n, round(100 * limit), start), abs=1e-12)
    assert got.states == n


@pytest.mark.parametrize("balance, goal, loss, limit", [
    (5, 1, 2.5, 1000),         # the default plan, scaled down twentyfold
    (4, 1.5, 3, 0.5),          # a table limit that binds
    (2, 3, 2, 1000),           # a goal larger than the loss limit
])
def test_ceiling_within_the_bracket_of_value_iteration(balance, goal, loss, limit):
    n, start = round(100 * (goal + loss)), round(100 * loss)
    low, high = bracket(n, round(100 * limit))
    got = tollgrave_odds.ceiling_odds(balance, goal, loss, limit)
    assert low[start] - 1e-12 <= got.chance <= high[start] + 1e-12
    assert high[start] - low[start] < 1e-12
    # the first bet it names, then the best play, reaches the ceiling
    a = round(100 * got.first_bet_per_street)
    assert a in bets(start, round(100 * limit))
    assert WIN * low[start + 3 * a] + LOSS * low[start - 9 * a] == pytest.approx(got.chance, abs=1e-12)


def test_the_default_plans_ceiling_and_its_bound_on_every_plan():
    got = tollgrave_odds.ceiling_odds(100, 20, 50, 1000)
    assert round(100 * got.chance, 2) == 68.72 and got.states == 7000
    for unit, progression in itertools.product((0.2, 0.5, 1, 2, 5), ([2, 3], [1, 2, 4, 8], [], [3])):
        assert tollgrave_odds.session_odds(unit, 100, 20, 50, progression, 1000).won <= got.chance


@pytest.mark.parametrize("args, words", [
    ((100, 20, 50, 0.005), "whole number of cents"),
    ((100.001, 20, 50, 1000), "whole number of cents"),
    ((1e9 + 0.004, 20, 50, 1000), "whole number of cents"),    # a large amount, a part of a cent
    ((100, 0, 50, 1000), "greater than 0"),
    ((100, 20, -1, 1000), "at least 0"),
])
def test_ceiling_refuses_what_it_cannot_solve(args, words):
    with pytest.raises(ValueError, match=words):
        tollgrave_odds.ceiling_odds(*args)


def test_ceiling_edges():
    # no bet fits above the floor: no chance, no first bet
    r = tollgrave_odds.ceiling_odds(100, 20, 0.08, 1000)
    assert (r.chance, r.first_bet_per_street) == (0.0, 0.0)
    with pytest.raises(ValueError, match="max_states=100"):
        tollgrave_odds.ceiling_odds(100, 20, 50, 1000, max_states=100)
    with pytest.raises(TypeError):
        tollgrave_odds.ceiling_odds(100, 20, 50)


def test_a_signal_handler_stops_a_long_ceiling():
    with pytest.raises(Alarm), alarm_after(0.05):
        tollgrave_odds.ceiling_odds(10000, 2000, 8000, 1000)   # 10^6 balances: seconds of work


LIGHTNING_CHIPS = (0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000)


def cents(x):
    return round(100 * x)


def bet_at_every_cent(result, floor, n):
    """The policy's breakpoints spread out to one bet (cents) per balance floor + i, i < n."""
    pairs = [(cents(b), cents(a)) for b, a in result.policy]
    out = np.zeros(n, dtype=int)
    for (b, a), (b_next, _) in zip(pairs, pairs[1:] + [(floor + n, 0)]):
        out[max(b - floor, 0):min(b_next - floor, n)] = a
    return out


@pytest.mark.parametrize("balance, goal, loss, limit, chips", [
    (0.27, 0.06, 0.27, 0.05, (0.02, 0.05)),     # the chips make 2, 4, 5, 6, 7, ... cents
    (0.30, 0.09, 0.30, 0.04, (0.03,)),          # one chip: multiples of 3 only
    (0.36, 0.06, 0.27, 0.06, (0.04, 0.06)),
])
def test_chip_ceiling_is_the_best_of_every_policy_over_the_makeable_bets(balance, goal, loss, limit, chips):
    n, start = cents(goal + loss), cents(loss)
    amounts = makeable([cents(c) for c in chips], cents(limit))
    got = tollgrave_odds.ceiling_odds(balance, goal, loss, limit, chips=list(chips))
    assert got.chance == pytest.approx(best_by_every_policy(n, cents(limit), start, amounts), abs=1e-12)


@pytest.mark.parametrize("balance, goal, loss, limit, chips", [
    (5, 1, 2.5, 1000, None),
    (5, 1, 2.5, 1000, (0.02, 0.05, 0.25)),      # amounts the whole-cent ceiling prefers are gone
    (4, 1.5, 3, 0.3, (0.02, 0.05)),             # a table limit that binds, between makeable amounts
    (3, 2, 3, 1000, (0.07, 0.1)),
])
def test_ceiling_matches_the_plain_sweep_over_the_same_amounts(balance, goal, loss, limit, chips):
    n, start = cents(goal + loss), cents(loss)
    amounts = makeable(None if chips is None else [cents(c) for c in chips], min(cents(limit), n))
    low, high = bracket(n, cents(limit), amounts)
    got = tollgrave_odds.ceiling_odds(balance, goal, loss, limit, chips=chips)
    assert low[start] - 1e-12 <= got.chance <= high[start] + 1e-12
    # every balance's bet, as the policy gives it, is a best bet of the sweep
    policy = bet_at_every_cent(got, cents(balance - loss), n)
    for i in range(n):
        a = policy[i]
        if not bets(i, cents(limit), amounts):
            assert a == 0
            continue
        assert a in amounts and 9 * a <= i and a <= cents(limit)
        best = max(WIN * low[i + 3 * b] + LOSS * low[i - 9 * b] for b in bets(i, cents(limit), amounts))
        assert WIN * low[i + 3 * a] + LOSS * low[i - 9 * a] == pytest.approx(best, abs=1e-11)


@pytest.mark.parametrize("balance, goal, loss, limit, chips", [
    (15, 5, 15, 1000, None),
    (15, 5, 15, 1000, LIGHTNING_CHIPS),
    (12, 8, 10, 0.5, (0.2, 0.5)),
])
def test_the_policy_evaluated_exactly_gives_the_chance(balance, goal, loss, limit, chips):
    floor, n = cents(balance - loss), cents(goal + loss)
    got = tollgrave_odds.ceiling_odds(balance, goal, loss, limit, chips=chips)
    balances = [b for b, _ in got.policy]
    assert balances == sorted(balances) and balances[0] == balance - loss
    assert got.policy[-1] == (balance + goal, 0)     # won there: no bet
    policy = bet_at_every_cent(got, floor, n)
    chances = policy_chance(n, {i: int(a) for i, a in enumerate(policy) if a})
    assert chances[cents(loss)] == pytest.approx(got.chance, abs=1e-12)
    assert cents(got.first_bet_per_street) == policy[cents(loss)]


def test_the_default_plans_ceiling_over_the_lightning_tables_chips():
    whole_cents = tollgrave_odds.ceiling_odds(100, 20, 50, 1000)
    chips = tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=list(LIGHTNING_CHIPS))
    assert round(100 * chips.chance, 2) == 68.44 and round(100 * whole_cents.chance, 2) == 68.72
    assert whole_cents.first_bet_per_street == 0.08 and chips.first_bet_per_street == 0.2
    made = makeable([cents(c) for c in LIGHTNING_CHIPS], 100_000)
    assert all(cents(a) in made for _, a in chips.policy if a)
    # ints and floats of the same chips, in any order and repeated, are the same table
    assert tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=(1000, 0.2, 0.5, 1, 2, 5, 25, 100, 500, 0.2)) \
        == chips


@pytest.mark.parametrize("chips, error, words", [
    ([], ValueError, "at least one chip"),
    ([0.2, 0], ValueError, "greater than 0"),
    ([-1], ValueError, "greater than 0"),
    ([0.005], ValueError, "whole number of cents"),
    (["0.2"], TypeError, "int or a float"),
    ([float("nan")], ValueError, None),
    ([True], TypeError, None),
    (0.2, TypeError, "list or tuple"),
    ({0.2, 0.5}, TypeError, "list or tuple"),
    ("0.2", TypeError, "list or tuple"),
    (list(range(1, 100)), ValueError, "more than 64"),
    ([10 ** 30], ValueError, "at most"),
    ([float("inf")], ValueError, None),
])
def test_ceiling_refuses_bad_chips(chips, error, words):
    with pytest.raises(error, match=words):
        tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=chips)


def test_chips_that_make_no_bet_in_range_give_no_chance():
    r = tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=[100])   # 100 a street costs 900: past the floor
    assert (r.chance, r.first_bet_per_street) == (0.0, 0.0)
    assert [a for _, a in r.policy] == [0.0]


def test_the_cap_is_a_million_balances_and_is_checked_before_the_work():
    with pytest.raises(tollgrave_odds.StateLimitError, match="1000001 balances"):
        tollgrave_odds.ceiling_odds(10000, 2000, 8000.01, 1000)
    with pytest.raises(tollgrave_odds.StateLimitError, match="max_states=999"):
        tollgrave_odds.ceiling_odds(1e9, 1e9, 1e9, 1000, max_states=999)  # refused at once, not allocated


class Flag:
    """A cancel flag that counts how often it is asked."""
    def __init__(self, after):
        self.after, self.asked = after, 0

    def is_set(self):
        self.asked += 1
        return self.asked > self.after


def test_a_cancel_flag_stops_the_solve():
    import threading
    already = threading.Event()
    already.set()
    with pytest.raises(tollgrave_odds.SolveCancelled):
        tollgrave_odds.ceiling_odds(100, 20, 50, 1000, cancel=already)     # asked at the start
    later = Flag(after=2)
    with pytest.raises(tollgrave_odds.SolveCancelled):
        tollgrave_odds.ceiling_odds(10000, 2000, 8000, 1000, cancel=later)
    assert later.asked == 3
    never = Flag(after=10 ** 9)
    assert tollgrave_odds.ceiling_odds(100, 20, 50, 1000, cancel=never).chance == pytest.approx(0.687173144027)
    assert never.asked >= 1


def test_a_cancel_flag_that_fails_or_is_not_one():
    class Broken:
        def is_set(self):
            raise RuntimeError("flag broke")

    with pytest.raises(RuntimeError, match="flag broke"):
        tollgrave_odds.ceiling_odds(100, 20, 50, 1000, cancel=Broken())
    with pytest.raises(TypeError, match="is_set"):
        tollgrave_odds.ceiling_odds(100, 20, 50, 1000, cancel=object())


def test_chips_read_from_a_copy_that_an_items_index_cannot_change():
    chips = [0.2, 0.5]

    class Sneaky:
        def __index__(self):
            chips.clear()       # the list the caller passed, emptied under the reading
            return 1

    chips.insert(1, Sneaky())   # read second: 0.5 is still to come when the list empties
    got = tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=chips)   # 0.2, 1 and 0.5
    assert chips == []
    assert got == tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=[0.2, 0.5, 1])
