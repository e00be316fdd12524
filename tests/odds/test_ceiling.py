"""The ceiling: the best chance any sequence of nine-street bets has, against models that search
every policy (small cases) or bracket the optimum from both sides (larger ones), and as a bound
on the plans the session can play."""
import itertools

import numpy as np
import pytest

import tollgrave_odds

from alarm import Alarm, alarm_after

WIN, LOSS = 27 / 37, 10 / 37


def bets(i, limit):
    """Every bet (cents per street) open at i cents above the floor."""
    return range(1, min(limit, i // 9) + 1)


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


def best_by_every_policy(n, limit, start):
    """The best chance from `start` over every stationary policy (optimal for a chain that ends)."""
    open_states = [i for i in range(n) if bets(i, limit)]
    return max(policy_chance(n, dict(zip(open_states, choice)))[start]
               for choice in itertools.product(*(bets(i, limit) for i in open_states)))


def bracket(n, limit):
    """Value iteration over every bet from 0 (rises to the optimum) and from 1 (falls to it): the
    optimum lies between, at every balance."""
    low, high = np.zeros(n + 3 * max(limit, 1)), np.ones(n + 3 * max(limit, 1))
    low[n:] = 1.0
    choices = [np.array(bets(i, limit), dtype=int) for i in range(n)]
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
        tollgrave_odds.ceiling_odds(1000, 200, 500, 1000)
