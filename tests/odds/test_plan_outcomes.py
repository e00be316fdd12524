"""A plan's outcomes in money (refhost.outcomes) against the Fraction model of the live ledger:
the results, where the balance ends against the start, the expected stake summed bet by bet,
the median and the 5% worst balance; a plan that never bets; and the Monte Carlo of the ledger
against the exact odds."""
from fractions import Fraction

import pytest

import odds_model as model
import tollgrave_odds
from refhost.jobs import outcomes, past_the_wall

SETTING = dict(round_seconds=20)

# (base_unit, initial_balance, goal, max_loss, progression, max_street_stake)
CASES = {
    "default plan": (1, 100, 20, 50, [2, 3], 1000),
    "all four results": (0.5, 20, 20, 10, [3], 2),
    "cycle back to the peak": (1, 100, 10, 50, [1], 100),
    "ends at the start (tied)": (0.5, 20, 20, 10, [1, 3], 2),
}


def quantile(finals, share):
    total = Fraction(0)
    for b, p in finals:
        total += p
        if total >= share:
            return b


@pytest.mark.parametrize("args", CASES.values(), ids=CASES.keys())
def test_outcomes_in_money_match_the_model(args):
    unit, balance, goal, loss, progression, limit = args
    want = model.session_odds(*args)
    place = outcomes.Setting(balance=balance, street_limit=limit, **SETTING)
    got = outcomes.exact(tollgrave_odds, place, unit, progression, goal, loss, 10**6)
    finals = want["final_balances"]
    for name in ("won", "lost", "table_limit", "tied", "expected_bets"):
        assert getattr(got, name) == pytest.approx(float(want[name]), abs=1e-12), name
    assert got.above_start == pytest.approx(float(sum(p for b, p in finals if b > balance)), abs=1e-12)
    assert got.at_start == pytest.approx(float(sum(p for b, p in finals if b == balance)), abs=1e-12)
    assert got.below_start == pytest.approx(float(sum(p for b, p in finals if b < balance)), abs=1e-12)
    assert got.won + got.lost + got.table_limit + got.tied == pytest.approx(1, abs=1e-12)
    assert got.above_start + got.at_start + got.below_start == pytest.approx(1, abs=1e-12)
    assert got.expected_loss == pytest.approx(balance - float(want["expected_balance"]), abs=1e-10)
    # the stake summed bet by bet in the model, against 37 times the expected loss
    assert got.expected_stake == pytest.approx(float(model.session_expected_stake(*args)), abs=1e-9)
    assert (got.median_balance, got.p5_balance) == (quantile(finals, Fraction(1, 2)),
                                                    quantile(finals, Fraction(1, 20)))
    assert got.seconds == pytest.approx((float(want["expected_bets"]) + 1) * 20)
    assert got.loss_per_hour == pytest.approx(got.expected_loss * 3600 / got.seconds)
    assert got.playable


@pytest.mark.parametrize("unit, limit, words", [
    (6, 1000, "the first stake 54.00 is more than the loss limit 50.00"),
    (2, 1.5, "above the table's limit 1.50"),
])
def test_a_plan_that_never_bets_says_so_and_is_never_best(unit, limit, words):
    place = outcomes.Setting(balance=100, street_limit=limit, **SETTING)
    never = outcomes.exact(tollgrave_odds, place, unit, [2, 3], 20, 50, 10**6)
    assert not never.playable and words in never.no_bet and never.expected_bets == 0
    playable = outcomes.exact(tollgrave_odds, place, 0.1, [2, 3], 20, 50, 10**6)
    assert outcomes.best([never, playable]) == 1
    assert outcomes.best([never, "past the cap"]) is None
    assert never.as_json()["first_bet_possible"] is False


def test_ties_in_chance_go_to_the_smaller_expected_loss():
    place = outcomes.Setting(balance=100, street_limit=1000, **SETTING)
    a = outcomes.exact(tollgrave_odds, place, 1, [2, 3], 20, 50, 10**6)
    b = outcomes.Outcome(**{**a.__dict__, "expected_loss": a.expected_loss - 0.5})
    assert outcomes.best([a, b]) == 1 and outcomes.best([b, a]) == 0


@pytest.mark.parametrize("args", [CASES["default plan"], CASES["all four results"],
                                  (0.2, 100, 30, 100, [1, 2, 4, 8], 1000)])
def test_the_monte_carlo_of_the_ledger_agrees_with_the_exact_odds(args):
    unit, balance, goal, loss, progression, limit = args
    place = outcomes.Setting(balance=balance, street_limit=limit, **SETTING)
    exact = tollgrave_odds.session_odds(*args)
    mc = past_the_wall.simulate(place, unit, progression, goal, loss, runs=20_000, seed=11)
    assert mc.method == "monte_carlo" and mc.runs == 20_000
    lo, hi = mc.interval
    assert lo <= mc.won <= hi
    # 4.5 standard errors: a seeded run that fails this has found a fault, not bad luck
    for name in ("won", "lost", "table_limit", "tied"):
        p = getattr(exact, name)
        assert abs(getattr(mc, name) - p) <= 4.5 * (p * (1 - p) / 20_000) ** 0.5 + 1e-9, name
    assert mc.expected_balance == pytest.approx(exact.expected_balance, rel=0.02)


def test_past_the_cap_the_answer_is_an_interval_or_a_labelled_simulation():
    # 582,590 states exactly; with the states below 1e-8 left out, 573,365
    args = (0.1, 300, 100, 290, [1] * 12 + [2], 1000)
    unit, balance, goal, loss, progression, limit = args
    place = outcomes.Setting(balance=balance, street_limit=limit, **SETTING)
    exact = tollgrave_odds.session_odds(*args).won
    assert past_the_wall.solve(tollgrave_odds, place, unit, progression, goal, loss, 600_000).method == "exact"
    bounded = past_the_wall.solve(tollgrave_odds, place, unit, progression, goal, loss, 575_000)
    assert bounded.method == "bounded" and bounded.low <= exact <= bounded.high
    assert 0 < bounded.high - bounded.low <= past_the_wall.MAX_WIDTH
    simulated = past_the_wall.solve(tollgrave_odds, place, unit, progression, goal, loss, 50_000, seed=3)
    assert simulated.method == "monte_carlo" and simulated.runs == past_the_wall.MC_RUNS
    lo, hi = simulated.interval
    assert lo - 0.01 <= exact <= hi + 0.01 and hi - lo < 0.03


def test_a_plan_far_past_any_budget_is_refused_before_it_runs():
    # no table limit to end it: a session of base unit 1 would take some ten billion bets
    place = outcomes.Setting(balance=10**12, street_limit=10**12, **SETTING)
    with pytest.raises(past_the_wall.TooCostly, match="lower the balance"):
        past_the_wall.solve(tollgrave_odds, place, 1, [2, 3], 10**11, 10**11, 100_000)
