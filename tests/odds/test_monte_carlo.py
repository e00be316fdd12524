"""The exact odds against sessions actually played: the engine's own estimate on the reference
wheel, simulated sessions counted one by one, the live session's ledger on random spins, and live
sessions on the reference host's simulated table. Every figure lies within four standard errors."""
import math
import os
import random
import statistics
import types

import pytest

import Quantara
import Spindrel
import Tollgrave
import odds_model as model
import tollgrave_odds
from refhost.table import host as refhost_host
from refhost.table.clock import VirtualClock

PLANNING_SETS = [(1, 100, 10, 50), (0.5, 200, 20, 100), (2, 1000, 100, 500)]


def within(share, p, n):
    return abs(share - p) <= 4 * math.sqrt(p * (1 - p) / n) + 1e-12


def mean_within(values, mean):
    return abs(statistics.fmean(values) - mean) <= 4 * statistics.stdev(values) / math.sqrt(len(values)) + 1e-12


@pytest.mark.parametrize("args", PLANNING_SETS)
def test_simulator_odds_against_the_engines_estimate(args, monkeypatch, capsys):
    monkeypatch.setattr(Tollgrave, "Quantara", Quantara)
    Quantara.reseed(sum(args))
    estimate = Tollgrave.Tollgrave_Percentage(*args)
    assert within(estimate / 100, tollgrave_odds.simulator_odds(*args).win, 10_000)


def test_expected_spins_against_counted_sessions(monkeypatch):
    args = (0.5, 200, 20, 100)
    draws = random.Random(7)
    spins = [0]

    def spin_wheel():
        spins[0] += 1
        return draws.randint(0, 36)

    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=spin_wheel))
    yes, counts = 0, []
    for _ in range(10_000):
        spins[0] = 0
        yes += Tollgrave.Tollgrave_Simulator(*args) == "yes"
        counts.append(spins[0])
    odds = tollgrave_odds.simulator_odds(*args)
    assert within(yes / 10_000, odds.win, 10_000)
    assert mean_within(counts, odds.expected_spins)


def play_ledger(chain, draws):
    start, step, outcome = chain
    state, bets = start, 0
    while (nxt := step(state)) is not None:
        state = nxt[0] if draws.randrange(37) < 27 else nxt[1]
        bets += 1
    return outcome(state), state[0], bets


@pytest.mark.parametrize("args", [
    (1, 100, 10, 50, [2, 3], 5),
    (0.5, 20, 20, 10, [1, 3], 2),   # cycles; all four results
])
def test_session_odds_against_the_ledger_played(args):
    chain = model.session_chain(*args)
    draws = random.Random(11)
    played = [play_ledger(chain, draws) for _ in range(10_000)]
    odds = tollgrave_odds.session_odds(*args)
    for result, p in (("Won", odds.won), ("Lost", odds.lost), ("Table Limit", odds.table_limit),
                      ("Tied", odds.tied)):
        assert within(sum(r == result for r, _, _ in played) / len(played), p, len(played)), result
    assert mean_within([b for _, _, b in played], odds.expected_bets)
    assert mean_within([balance for _, balance, _ in played], odds.expected_balance)


def test_live_sessions_on_the_simulated_table(tmp_path, monkeypatch):
    casino, table_name = "Evolution", "Lightning"
    monkeypatch.setattr(refhost_host, "_current", refhost_host._current)
    clock = VirtualClock()
    monkeypatch.setattr(Tollgrave, "time", clock)
    monkeypatch.setattr(Tollgrave, "Spindrel", Spindrel)
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))
    host = Spindrel.configure(clock=clock, data_dir=tmp_path / "data", seed=5)
    table = host.table(casino, table_name)
    limit = Spindrel.max_bets(casino, table_name)[2]
    base_unit, initial_balance, goal, max_loss, progression = 1, 100, 10, 50, [2, 3]
    sessions = 100 if os.environ.get("TOLLGRAVE_SANITIZED") else 300  # each some ten milliseconds
    for _ in range(sessions):
        table.account_balance = initial_balance
        Tollgrave.Tollgrave_Strategy(casino, table_name, "EUR", base_unit, initial_balance, goal, max_loss,
                                     list(progression), "me@example.org", "v1", False)
    records = host.records.sessions()
    assert len(records) == sessions
    odds = tollgrave_odds.session_odds(base_unit, initial_balance, goal, max_loss, progression, limit)
    possible = dict(odds.final_balances)
    assert all(r["final_balance"] in possible for r in records)
    assert within(sum(r["result"] == "Won" for r in records) / sessions, odds.won, sessions)
    assert mean_within([r["final_balance"] for r in records], odds.expected_balance)
