"""session_odds from a session's current state, against the Fraction model started there; and the
bounded solve (drop_below), whose interval must hold the exact value."""
import pytest

import odds_model as model
import tollgrave_odds

# (base_unit, initial_balance, goal, max_loss, progression, max_street_stake), (balance, peak, level)
FROM_A_STATE = {
    "after one loss": ((1, 100, 10, 50, [2, 3], 100), (91, 100, 0)),
    "two losses, a win": ((1, 100, 10, 50, [2, 3], 100), (82, 100, 1)),
    "above the start, a new peak": ((1, 100, 10, 50, [2, 3], 100), (103, 103, -1)),
    "a cycle back to the peak": ((1, 100, 10, 50, [1], 100), (94, 100, 1)),
    "at the table limit": ((0.5, 20, 20, 10, [3], 2), (15.5, 20, 1)),
    "below the start, at the base level": ((0.5, 20, 20, 10, [1, 3], 2), (18, 20, -1)),
}


@pytest.mark.parametrize("args, at", FROM_A_STATE.values(), ids=FROM_A_STATE.keys())
def test_odds_from_a_state_match_the_model_started_there(args, at):
    want = model.session_odds(*args, at=at)
    got = tollgrave_odds.session_odds(*args, start=at)
    for name in ("won", "lost", "table_limit", "tied", "expected_bets", "expected_balance"):
        assert getattr(got, name) == pytest.approx(float(want[name]), abs=1e-12), name
    assert [b for b, _ in got.final_balances] == [float(b) for b, _ in want["final_balances"]]
    assert [p for _, p in got.final_balances] == pytest.approx(
        [float(p) for _, p in want["final_balances"]], abs=1e-12)


def test_from_the_start_is_the_plain_solve():
    plain = tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000)
    assert tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000, start=(100, 100, -1))[:6] == plain[:6]


@pytest.mark.parametrize("start, error, words", [
    ((101, 100, -1), ValueError, "above its peak"),
    ((90, 100, -2), ValueError, "level must be -1"),
    ((90, 100), TypeError, "tuple"),
    ((90, 100, 0.5), TypeError, "level must be an int"),
    (("90", 100, 0), TypeError, "start balance"),
])
def test_a_bad_start_state_is_refused(start, error, words):
    with pytest.raises(error, match=words):
        tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000, start=start)


# plans of a few thousand to a million states: the interval narrows as the threshold falls
BOUNDED = [(0.2, 100, 30, 100, [1, 2, 4, 8]), (0.5, 500, 100, 250, [2, 3]),
           (0.2, 3000, 600, 1500, [2, 3]), (1, 300, 60, 150, [1, 3])]


@pytest.mark.parametrize("plan", BOUNDED)
@pytest.mark.parametrize("threshold", [1e-9, 1e-6, 1e-4, 1e-2])
def test_the_bounded_interval_holds_the_exact_value(plan, threshold):
    exact = tollgrave_odds.session_odds(*plan, 1000)
    got = tollgrave_odds.session_odds(*plan, 1000, drop_below=threshold)
    assert 0 <= got.dropped <= 1
    for name in ("won", "lost", "table_limit", "tied"):
        assert getattr(got, name) - 1e-12 <= getattr(exact, name) <= getattr(got, name) + got.dropped + 1e-12
    assert got.won + got.lost + got.table_limit + got.tied + got.dropped == pytest.approx(1, abs=1e-9)
    assert got.expected_bets <= exact.expected_bets + 1e-9


def test_the_bounded_solve_fits_where_the_exact_one_does_not():
    plan = (0.2, 3000, 600, 1500, [2, 3], 1000)
    with pytest.raises(ValueError, match="more than 500000 states"):
        tollgrave_odds.session_odds(*plan, max_states=500_000)
    got = tollgrave_odds.session_odds(*plan, max_states=500_000, drop_below=1e-5)
    exact = tollgrave_odds.session_odds(*plan)
    assert got.states <= 500_000 and got.dropped > 0
    assert got.won <= exact.won <= got.won + got.dropped


@pytest.mark.parametrize("value, error", [
    (-0.1, ValueError), (-0.0 - 5e-324, ValueError), (1.0, ValueError), (1, ValueError), (1.5, ValueError),
    (float("nan"), ValueError), (float("inf"), ValueError), (10 ** 400, ValueError), (-(10 ** 400), ValueError),
    (True, TypeError), ("0.1", TypeError), (None, TypeError), (1j, TypeError),
])
def test_drop_below_must_be_a_chance_below_one(value, error):
    with pytest.raises(error, match="drop_below"):
        tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000, drop_below=value)


@pytest.mark.parametrize("value", [0, 0.0, -0.0, 5e-324, 1 - 2 ** -53])
def test_drop_below_at_the_ends_of_its_range(value):
    got = tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000, drop_below=value)
    exact = tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000)
    if value < 5e-324 * 2:  # nothing is that rare: the exact odds
        assert got.dropped == 0 and got[:4] == pytest.approx(exact[:4], abs=1e-12)
    else:  # everything past the entry is dropped, and the interval still holds the exact chance
        assert got.dropped > 0.99 and got.won <= exact.won <= got.won + got.dropped


@pytest.mark.parametrize("args, start", [
    ((0.2, 1000, 300, 900, [1, 2, 4, 8], 1000), None),      # cycles back to the peak
    ((0.5, 20, 20, 10, [1, 3], 2), (18, 20, -1)),           # from a state under way, with cycles
    ((1, 100, 10, 50, [1], 100), (94, 100, 1)),
])
def test_with_nothing_dropped_the_bounded_solve_is_the_exact_one(args, start):
    exact = tollgrave_odds.session_odds(*args, start=start)
    got = tollgrave_odds.session_odds(*args, start=start, drop_below=1e-300)
    assert got.dropped == 0
    assert got[:6] == pytest.approx(exact[:6], abs=1e-9)
