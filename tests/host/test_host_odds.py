"""The planner's exact odds (refhost.jobs.exact_odds): the player's odds as the table plays them, the pick
by exact chance and how it is compared with the engine's, and the map over goals and losses."""
import math
import types

import pytest

import Spindrel
import tollgrave_odds
from refhost.jobs import exact_odds
from refhost_testing import CASINO, TABLE


@pytest.fixture
def job(host):
    return types.SimpleNamespace(casino=CASINO, table=TABLE, balance=100, goal=20, loss=50)


def test_player_odds_at_the_tables_limit_and_pace(job):
    limit = Spindrel.max_bets(CASINO, TABLE)[2]
    r = exact_odds.player_odds(exact_odds.load_odds(), job, 1, [2, 3])
    want = tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], limit)
    assert (r.won, r.lost, r.table_limit, r.tied, r.bets) == \
        (want.won, want.lost, want.table_limit, want.tied, want.expected_bets)
    # 15 s of betting and 5 s of spin a round; the running round at the start goes by unbet
    assert exact_odds.round_seconds(CASINO, TABLE) == 20
    assert r.seconds == pytest.approx((want.expected_bets + 1) * 20)
    assert r.loss == pytest.approx(100 - want.expected_balance) and r.loss > 0


def test_player_odds_say_why_there_are_none(job):
    # a multiplier of 0 would make stakes of 0: the host's form lets it through, the solver not
    reason = exact_odds.player_odds(exact_odds.load_odds(), job, 1, [2, 0])
    assert isinstance(reason, str) and "progression" in reason


ROWS = [(0.2, 44.6, 44.74), (0.5, 51.13, 50.52), (1, 48.04, 47.94), (5, 53.22, 53.25)]


@pytest.mark.parametrize("rows, engine, best, words", [
    (ROWS, 5, 3, "the same as the pick by exact chance"),
    # 0.5 estimated highest, 2.73 points below 5 exactly: more than two estimates' noise (~1.4)
    ([(0.2, 44.6, 44.74), (0.5, 56.0, 50.52), (5, 53.22, 53.25)], 0.5, 2, "more than the noise"),
    ([(1, 50.9, 50.2), (2, 50.1, 50.6)], 1, 1, "within the noise of two estimates"),
    ([(1, None, None), (2, 50.1, 50.6)], 1, 1, "a candidate without exact odds"),
])
def test_pick_by_exact_chance_and_the_engines(rows, engine, best, words):
    assert exact_odds.best_exact(rows) == best
    assert words in exact_odds.verdict(rows, best, engine)


def test_best_exact_keeps_the_first_of_equals_and_skips_missing():
    assert exact_odds.best_exact([(1, 5.0, None), (2, 5.0, 30.0), (3, 9.0, 30.0)]) == 1
    assert exact_odds.best_exact([(1, 5.0, None)]) is None


def test_noise_of_two_estimates():
    # two independent shares of 50% over 10,000 runs: 1.96 * sqrt(2 * 0.25 / 10000)
    assert exact_odds.noise(50, 50) == pytest.approx(100 * 1.959964 * math.sqrt(0.5 / 10_000))


def test_chance_map(job):
    goals, losses, chances, seconds = exact_odds.chance_map(exact_odds.load_odds(), job, 1, [2, 3])
    assert len(goals) == len(losses) == exact_odds.MAP_SIZE == len(chances) == len(chances[0])
    assert goals[0] == 2 and goals[-1] == 40 and losses[-1] == 100  # the loss limit at most the balance
    limit = Spindrel.max_bets(CASINO, TABLE)[2]
    assert chances[9][4] == 100 * tollgrave_odds.session_odds(1, 100, goals[4], losses[9], [2, 3], limit).won
    assert all(0 <= c <= 100 for row in chances for c in row) and seconds > 0


def test_chance_map_cells_past_the_cap_are_past_it(job):
    # base unit 0.2: the larger goals and loss limits pass 2,000 states; a cell beyond one past
    # the cap is left unsolved, and solving it does pass the cap
    goals, losses, chances, _ = exact_odds.chance_map(exact_odds.load_odds(), job, 0.2, [2, 3],
                                                      max_states=2000)
    limit = Spindrel.max_bets(CASINO, TABLE)[2]
    unsolved = [(g, lo) for lo, row in zip(losses, chances) for g, c in zip(goals, row) if math.isnan(c)]
    assert 0 < len(unsolved) < len(goals) * len(losses)
    for goal, loss in unsolved:
        with pytest.raises(tollgrave_odds.StateLimitError):
            tollgrave_odds.session_odds(0.2, 100, goal, loss, [2, 3], limit, max_states=2000)
    for lo, row in zip(losses, chances):
        for g, c in zip(goals, row):
            if not math.isnan(c):
                assert c == 100 * tollgrave_odds.session_odds(0.2, 100, g, lo, [2, 3], limit).won



class _Refusing:
    """The odds module with a session_odds that always refuses: ``error`` is what it raises."""

    def __init__(self, error):
        self.error = error

    def __getattr__(self, name):
        return getattr(tollgrave_odds, name)

    def session_odds(self, *args, **kwargs):
        raise self.error


# A state cap is known by its type, whatever its words; a refusal that merely mentions states is
# a plan without exact odds.
@pytest.mark.parametrize("error, past_cap", [
    (tollgrave_odds.StateLimitError("the solve is too large"), True),
    (ValueError("a plan of too many states, or so it says"), False),
])
def test_a_state_cap_is_told_by_its_type_not_its_words(job, error, past_cap):
    from refhost.jobs import advise, live_chance, no_odds, outcomes, past_the_wall
    from refhost.jobs.plan import setting

    odds = _Refusing(error)
    place = setting(types.SimpleNamespace(**vars(job), currency="EUR"))
    live = live_chance.LiveChance(odds, 1, 100, 20, 50, [2, 3], 1000)
    # past the cap the live chance is estimated (the bounded solve refuses too); else it has none
    found = live.odds()
    assert (getattr(found, "method", None) == "monte_carlo") == past_cap
    assert ("Monte Carlo of 1,000: won" in live_chance.text(found)) == past_cap
    assert (live_chance.text(found) == "  (no odds from here)") == (not past_cap)
    assert no_odds.past_the_cap(advise.solve_cell(odds, place, ([2, 3], 1, 20, 50), 10)) == \
        past_cap
    exact = outcomes.exact(odds, place, 1, [2, 3], 20, 50, 10)
    assert no_odds.past_the_cap(exact) == past_cap and exact == str(error)
    # Only a plan past the cap is tried again another way (here, the Monte Carlo).
    solved = past_the_wall.solve(odds, place, 1, [2, 3], 20, 50, 10, seed=1)
    assert (getattr(solved, "method", None) == "monte_carlo") == past_cap
    _, _, chances, _ = exact_odds.chance_map(odds, job, 1, [2, 3], max_states=10)
    assert all(math.isnan(c) for row in chances for c in row)


def test_the_hosts_ceiling_answers_past_two_thousand_in_money():
    # goal + loss of 3,500: 350,000 balances in cents, past the cap the host once had
    from refhost.jobs import ceiling, outcomes
    place = outcomes.Setting(balance=5000, street_limit=1000, round_seconds=20)
    chips = [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000]
    r = ceiling.solve(tollgrave_odds, place, 2000, 1500, chips=chips)
    assert not isinstance(r, str), r
    assert 0 < r.chance < 1 and r.policy[0][0] <= 3500
