"""advise and plan --json as a user runs them: the search against a brute force over the same grid,
the frontier, the constraints, the refusals, and the JSON documents' fields."""
import itertools
import json

import pytest

import tollgrave_odds
from main_job_testing import refhost

PLAN_FIELDS = {"base_unit", "progression", "goal", "max_loss", "won", "lost", "table_limit", "tied",
               "above_start", "at_start", "below_start", "expected_balance", "expected_loss",
               "expected_bets", "expected_stake", "median_balance", "p5_balance", "method"}
GRID = ["--units", "0.2,0.5,1,2,5", "--goals", "20", "--losses", "25,50",
        "--progressions", "2,3;1,2,4,8;3;"]
UNITS, LOSSES, PROGRESSIONS = [0.2, 0.5, 1, 2, 5], [25, 50], [[2, 3], [1, 2, 4, 8], [3], []]


@pytest.fixture(scope="module")
def advice(tmp_path_factory):
    run = refhost("advise", *GRID, "--json", "--seed", "1",
                  "--runtime", tmp_path_factory.mktemp("runtime"))
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout), run.stderr


def brute_force():
    plans = []
    for unit, loss, prog in itertools.product(UNITS, LOSSES, PROGRESSIONS):
        r = tollgrave_odds.session_odds(unit, 100, 20, loss, prog, 1000)
        if r.expected_bets > 0:
            plans.append((r.won, 100 - r.expected_balance, unit, loss, prog))
    return plans


def test_advise_finds_the_best_plan_of_the_grid(advice):
    doc, said = advice
    plans = brute_force()
    won, loss, unit, max_loss, prog = max(plans, key=lambda p: (p[0], -p[1]))
    best = doc["best"]
    assert (best["base_unit"], best["max_loss"], best["progression"]) == (unit, max_loss, prog)
    assert best["won"] == pytest.approx(won, abs=1e-12) and best["method"] == "exact"
    assert set(best) >= PLAN_FIELDS and set(doc["player"]) >= PLAN_FIELDS
    assert (doc["player"]["base_unit"], doc["player"]["progression"]) == (1, [2, 3])
    assert doc["solves"] == len(UNITS) * len(LOSSES) * len(PROGRESSIONS) and doc["seconds"] > 0
    chips = [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000]
    assert doc["ceiling"]["chance"] == pytest.approx(tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=chips).chance)
    assert doc["ceiling"]["chance"] >= best["won"]
    assert doc["ceiling"]["first_bet_per_street"] > 0
    assert "exact solves on" in said and "about" in said     # announced on standard error


def test_the_frontier_is_the_plans_no_other_beats_on_both(advice):
    doc, _ = advice
    plans = brute_force()
    front = {(p["base_unit"], p["max_loss"], tuple(p["progression"])) for p in doc["frontier"]}
    for won, loss, unit, max_loss, prog in plans:
        beaten = any(w > won and lo < loss for w, lo, *_ in plans)
        on_front = (unit, max_loss, tuple(prog)) in front
        assert not (on_front and beaten), (unit, max_loss, prog)
    # and none of the plans off it is left unbeaten, but for a tie in expected loss
    for won, loss, unit, max_loss, prog in plans:
        if (unit, max_loss, tuple(prog)) not in front:
            assert any(w >= won and lo <= loss for w, lo, u, m, p in plans
                       if (u, m, p) != (unit, max_loss, prog))
    assert [p["expected_loss"] for p in doc["frontier"]] == sorted(p["expected_loss"] for p in doc["frontier"])


def test_a_best_for_each_goal_and_loss_limit(tmp_path):
    run = refhost("advise", *GRID[:2], "--goals", "10,20", *GRID[4:], "--json", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    plans = {}
    for unit, goal, loss, prog in itertools.product(UNITS, [10, 20], LOSSES, PROGRESSIONS):
        r = tollgrave_odds.session_odds(unit, 100, goal, loss, prog, 1000)
        if r.expected_bets > 0:
            plans.setdefault((goal, loss), []).append((r.won, 100 - r.expected_balance, unit, prog))
    got = {(p["goal"], p["max_loss"]): p for p in doc["best_per_pair"]}
    assert sorted(got) == sorted(plans) == [(10, 25), (10, 50), (20, 25), (20, 50)]
    for pair, mine in plans.items():
        won, loss, unit, prog = max(mine, key=lambda p: (p[0], -p[1]))
        # plans that tie on both counts (a goal the first bet reaches, whatever follows) are
        # equally the best
        tied = [(u, p) for w, x, u, p in mine if (w, x) == (won, loss)]
        if pair == (20, 50) and got[pair].get("stands"):   # the player's own pair
            assert (got[pair]["base_unit"], got[pair]["progression"]) == (1, [2, 3])
        else:
            assert (got[pair]["base_unit"], got[pair]["progression"]) in tied, pair
        assert got[pair]["won"] == pytest.approx(won, abs=1e-12)
        [front] = [f["frontier"] for f in doc["frontier_per_pair"] if (f["goal"], f["max_loss"]) == pair]
        assert {(f["goal"], f["max_loss"]) for f in front} == {pair}
        assert front[-1]["won"] == pytest.approx(won, abs=1e-12)
    # "best" is still the best over the whole grid, and the text says so
    whole = max((p for mine in plans.values() for p in mine), key=lambda p: (p[0], -p[1]))
    assert doc["best"]["won"] == pytest.approx(whole[0], abs=1e-12)
    assert "over the whole grid" in run.stderr and "best per goal and loss limit (4 pairs" in run.stderr


def test_long_solves_run_side_by_side_on_threads(tmp_path):
    # about a million states a solve: long enough to let go of the interpreter lock
    run = refhost("advise", "--balance", "3000", "--goal", "600", "--loss", "1500", "--base-unit",
                  "0.2", "--units", "0.2,0.5", "--losses", "1500", "--progressions", "2,3;3",
                  "--threads", "2", "--json", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    assert doc["threads"] == 2 and doc["solves"] == 4
    want = max((tollgrave_odds.session_odds(u, 3000, 600, 1500, p, 1000).won, u, p)
               for u in (0.2, 0.5) for p in ([2, 3], [3]))
    assert (doc["best"]["won"], doc["best"]["base_unit"], doc["best"]["progression"]) == want


def test_constraints_narrow_the_search(tmp_path):
    run = refhost("advise", *GRID, "--json", "--max-loss-limit", "25", "--max-expected-loss", "2.2",
                  "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    allowed = [p for p in brute_force() if p[3] <= 25 and p[1] <= 2.2]
    won, loss, unit, max_loss, prog = max(allowed, key=lambda p: (p[0], -p[1]))
    assert (doc["best"]["base_unit"], doc["best"]["max_loss"], doc["best"]["progression"]) == \
        (unit, max_loss, prog)
    assert all(p["max_loss"] <= 25 and p["expected_loss"] <= 2.2 for p in doc["frontier"])


@pytest.mark.parametrize("args, words", [
    (["--units", "0.3"], "--units 0.3 cannot be laid with the chips"),
    (["--losses", "500"], "--losses 500 is more than the balance 100"),
])
def test_advise_refuses_in_one_line(tmp_path, args, words):
    run = refhost("advise", *args, "--runtime", tmp_path)
    assert run.returncode == 2
    [line] = run.stderr.strip().splitlines()[-1:]
    assert words in line and line.startswith("refhost: error: ")


@pytest.mark.parametrize("args, words", [
    (["advise", "--progressions", "2,x"], "--progressions"),
    (["advise", "--family", "3"], "K:M"),
    (["advise", "--unit-range", "5:1"], "LOW <= HIGH"),
    (["play", "--json"], "--json is for plan and advise"),
])
def test_bad_advise_options_are_refused(tmp_path, args, words):
    run = refhost(*args, "--runtime", tmp_path)
    assert run.returncode == 2 and words in run.stderr and len(run.stderr.strip().splitlines()) == 1


def test_plan_json(tmp_path):
    run = refhost("plan", "--json", "--seed", "3", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    assert set(doc) >= {"player", "candidates", "engine"}
    assert set(doc["player"]) >= PLAN_FIELDS and doc["player"]["base_unit"] == 1
    assert [c["base_unit"] for c in doc["candidates"]] == [0.2, 0.5, 1, 2, 5]
    for c in doc["candidates"]:
        want = tollgrave_odds.session_odds(c["base_unit"], 100, 20, 50, [2, 3], 1000)
        assert c["won"] == pytest.approx(want.won, abs=1e-12) and 0 <= c["won"] <= 1
        assert c["won"] + c["lost"] + c["table_limit"] + c["tied"] == pytest.approx(1)
    units = doc["engine"]["base_units"]
    assert [u["base_unit"] for u in units] == [0.2, 0.5, 1, 2, 5]
    for u in units:
        lo, hi = u["interval"]
        assert 0 <= lo <= u["estimate"] <= hi <= 1
        assert u["exact"] == pytest.approx(tollgrave_odds.simulator_odds(u["base_unit"], 100, 20, 50).win)
    assert doc["engine"]["pick"]["base_unit"] in [0.2, 0.5, 1, 2, 5]
    assert "== plan" in run.stderr and "== plan" not in run.stdout
    best = max(doc["candidates"], key=lambda c: (c["won"], -c["expected_loss"]))
    assert doc["recommended"] == best | {"stands": False} and not doc["player_plan_stands"]
    ceiling = doc["ceiling"]
    assert (ceiling["goal"], ceiling["max_loss"]) == (20, 50) and set(ceiling) >= {"chance", "amounts", "policy"}
    assert ceiling["amounts"] == {"chips": [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000], "step": 0.1,
                                  "smallest": 0.2, "largest": 1000, "except": [0.3]}


def test_plan_json_the_ceiling_is_a_policy_the_player_could_bet(tmp_path):
    run = refhost("plan", "--json", "--seed", "3", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    ceiling, chips = doc["ceiling"], [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000]
    want = tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=chips)
    assert ceiling["chance"] == pytest.approx(want.chance, abs=1e-12)
    assert ceiling["chance"] < tollgrave_odds.ceiling_odds(100, 20, 50, 1000).chance  # every cent
    policy = ceiling["policy"]
    assert policy == [list(p) for p in want.policy] and policy == sorted(policy)
    assert policy[0] == [50, 0] and policy[-1] == [120, 0]   # from the floor to the goal, no bet at either
    makeable = {round(0.1 * n, 2) for n in range(2, 10001)} - {0.3}
    assert all(bet == 0 or round(bet, 2) in makeable for _, bet in policy)
    # the bet at the start is the first bet the line names
    at_start = [bet for balance, bet in policy if balance <= 100][-1]
    assert at_start == pytest.approx(ceiling["first_bet_per_street"]) and at_start in makeable
    png = tmp_path / "host-data" / "charts" / "Tollgrave-policy-001.png"
    assert png.read_bytes()[:4] == b"\x89PNG"
    assert doc["files"]["ceiling policy"].endswith("host-data/charts/Tollgrave-policy-001.png")
    assert (f"ceiling for a goal of +20.00 and a loss limit of 50.00 (fair wheel, nine-street bets "
            f"the chips make) {100 * want.chance:.2f}%") in run.stderr


def test_plan_json_the_players_own_plan_stands_off_the_table(tmp_path):
    # base unit 20 is not a table unit; each of the table's is worse on both chance and loss
    run = refhost("plan", "--base-unit", "20", "--balance", "500", "--goal", "500", "--loss", "500",
                  "--progression", "2", "--json", "--seed", "1", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    assert doc["player_plan_stands"] and doc["recommended"] == doc["player"] | {"stands": True}
    assert all(c["won"] < doc["player"]["won"] and c["expected_loss"] > doc["player"]["expected_loss"]
               for c in doc["candidates"])
    assert "your plan stands" in run.stderr


def test_a_plan_past_the_wall_is_simulated_and_the_engines_model_left_out(tmp_path):
    # a balance of 1e12: no exact chain fits; the table's limit per street ends every session
    # within a few thousand bets, so the player's own ledger is simulated
    run = refhost("plan", "--balance", "1000000000000", "--goal", "100000000000", "--loss",
                  "100000000000", "--json",
                  "--max-states", "100000", "--seed", "5", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    player = doc["player"]
    assert player["method"] == "monte_carlo" and player["runs"] == 10_000
    assert player["table_limit"] > 0.99 and player["interval"][0] <= player["won"] <= player["interval"][1]
    assert doc["engine"]["pick"] is None and "lower the balance" in doc["engine"]["left_out"]
    assert doc["ceiling"]["chance"] is None
    assert "Monte Carlo of 10,000 sessions of your ledger" in run.stderr
