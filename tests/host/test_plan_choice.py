"""The plan advised (refhost.jobs.plan_choice) against a brute force over small cases: never worse
than the player's own plan on both the chance and the expected loss, the player's plan standing
when nothing beats it, the measures it is worse on, the best and frontier within each goal and
loss limit, and what a pick among noisy figures says."""
import dataclasses
import itertools

import pytest

import tollgrave_odds
from refhost.jobs import outcomes, plan_choice
from refhost.jobs.past_the_wall import wilson

TABLE_UNITS = [0.2, 0.5, 1, 2, 5]


def solved(unit, balance, goal, loss, progression, limit=1000):
    place = outcomes.Setting(balance=balance, street_limit=limit, round_seconds=20)
    return outcomes.exact(tollgrave_odds, place, unit, progression, goal, loss, 10**7)


# (player's base unit, balance, goal, loss limit, progression); 20, 3 and 0.3 are no table unit
CASES = [(20, 500, 500, 500, [2]), (1, 100, 20, 50, [2, 3]), (0.2, 100, 20, 50, [2, 3]),
         (3, 300, 60, 100, [3]), (0.3, 100, 20, 50, []), (5, 100, 10, 100, [1, 2]),
         (2, 200, 100, 150, [2, 2])]


@pytest.mark.parametrize("unit, balance, goal, loss, prog", CASES)
def test_the_advice_is_never_worse_than_the_players_plan_on_both(unit, balance, goal, loss, prog):
    player = solved(unit, balance, goal, loss, prog)
    rows = [player if u == unit else solved(u, balance, goal, loss, prog) for u in TABLE_UNITS]
    choice = plan_choice.choose(player, rows)
    pick = choice.pick
    assert not (pick.won < player.won and pick.expected_loss > player.expected_loss)
    # brute force: the highest chance of all, ties to the smaller expected loss, the player's first
    pool = [player] + [r for r in rows if r is not player and r.playable]
    top = max((o.won, -o.expected_loss) for o in pool)
    assert (pick.won, -pick.expected_loss) == top
    beaten = any((o.won, -o.expected_loss) > (player.won, -player.expected_loss) for o in pool)
    assert choice.stands == (not beaten) == (pick is player)
    if choice.runner_up is not None:
        assert (choice.runner_up.won, -choice.runner_up.expected_loss) <= top


def test_the_player_plan_off_the_table_stands_where_the_tables_best_is_dominated():
    # base unit 20 is not a table unit: the best of the table's units alone is worse on both
    player = solved(20, 500, 500, 500, [2])
    rows = [solved(u, 500, 500, 500, [2]) for u in TABLE_UNITS]
    tables_best = rows[outcomes.best(rows)]
    assert plan_choice.dominates(player, tables_best)
    choice = plan_choice.choose(player, rows)
    assert choice.stands and choice.pick is player and plan_choice.worse_on(player, player) == []


def test_the_measures_the_advice_is_worse_on_are_named_with_amounts():
    player, pick = solved(0.2, 100, 20, 50, [2, 3]), solved(5, 100, 20, 50, [2, 3])
    assert pick.won > player.won and pick.p5_balance < player.p5_balance
    worse = dict(plan_choice.worse_on(pick, player))
    for name, attr, sign in plan_choice.MEASURES:
        is_worse = sign * (getattr(pick, attr) - getattr(player, attr)) < -0.005
        assert (name in worse) == is_worse, name
    assert worse["5% worst balance"] == pytest.approx(player.p5_balance - pick.p5_balance)
    words = plan_choice.worse_words(worse.items())
    assert f"a 5% worst balance {player.p5_balance - pick.p5_balance:.2f} lower than your plan's" \
        in words


def test_the_best_and_frontier_of_each_goal_and_loss_limit():
    plans = [solved(u, 100, g, loss, p) for u, g, loss, p in itertools.product(
        TABLE_UNITS, [10, 20], [25, 50], [[2, 3], [3], []])]
    pairs = plan_choice.per_pair(plans)
    assert [(p.goal, p.max_loss) for p in pairs] == [(10, 25), (10, 50), (20, 25), (20, 50)]
    for p in pairs:
        mine = [o for o in plans if (o.goal, o.max_loss) == (p.goal, p.max_loss) and o.playable]
        assert (p.best.won, -p.best.expected_loss) == max((o.won, -o.expected_loss) for o in mine)
        for o in mine:
            beaten = any(plan_choice.dominates(x, o) for x in mine)
            if any(o is f for f in p.frontier):
                assert not beaten
            else:   # beaten, or the same on both as a plan on the frontier
                assert beaten or any((f.won, f.expected_loss) == (o.won, o.expected_loss)
                                     for f in p.frontier)
        assert p.best in p.frontier


def monte_carlo(o, runs, won):
    return dataclasses.replace(o, method="monte_carlo", won=won, runs=runs,
                               interval=wilson(won * runs, runs))


@pytest.mark.parametrize("a, b, runs", [(0.40, 0.42, 1000), (0.40, 0.45, 10_000),
                                        (0.10, 0.13, 2000)])
def test_two_noisy_figures_and_the_runs_that_would_part_them(a, b, runs):
    base = solved(1, 100, 20, 50, [2, 3])
    x, y = monte_carlo(base, runs, a), monte_carlo(base, runs, b)
    overlap = plan_choice.overlap(x, y)
    assert plan_choice.separable(y, [x]) == (not overlap)
    words = plan_choice.noise_words(y, x, lambda o: f"{o.won:.2f}")
    assert (words is not None) == overlap
    need = plan_choice.runs_to_separate(x, y)
    # at the runs named the intervals part; at a third of them they still overlap
    assert not plan_choice.overlap(monte_carlo(base, need, a), monte_carlo(base, need, b))
    assert plan_choice.overlap(monte_carlo(base, need // 3, a), monte_carlo(base, need // 3, b))
    if overlap:
        assert f"cannot be told apart at {runs:,} runs" in words and f"{need:,} runs" in words


def test_an_exact_pick_needs_no_caveat_and_a_bound_cannot_be_run_apart():
    exact = solved(1, 100, 20, 50, [2, 3])
    bounded = dataclasses.replace(exact, method="bounded", low=exact.won - 0.01,
                                  high=exact.won + 0.001)
    assert plan_choice.separable(exact, [bounded]) is None
    assert plan_choice.separable(bounded, [exact]) is False
    assert plan_choice.runs_to_separate(bounded, exact) is None
    assert "more runs would not separate them" in plan_choice.noise_words(bounded, exact, str)
