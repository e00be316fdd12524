"""Big work finishes in bounded memory with the results of small work: a search over a hundred
candidates picks the first best estimate, and sessions that lose a thousand times in a row end as
the plain-Python model ends them."""
import itertools
import random
import sys
import tracemalloc
import types
from pathlib import Path

import pytest

import Tollgrave
import models

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "live"))
from live_script import FixedDatetime, ScriptedClock, ScriptedHost, ScriptedVeltrace

CANDIDATES = [round(0.25 * i, 2) for i in range(1, 101)]


def peak_memory(call):
    tracemalloc.start()
    try:
        result = call()
        return result, tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()


def test_search_over_a_hundred_candidates_follows_the_estimates(monkeypatch):
    # A stand-in simulator that says "yes" to a candidate in (candidate * 37 % 101) runs of
    # every hundred, so the estimates, their ties and the winner are known in advance.
    runs = {}

    def simulator(base_unit, initial_balance, goal, max_loss):
        n = runs[base_unit] = runs.get(base_unit, 0) + 1
        return "yes" if (n - 1) % 100 < int(base_unit * 4) * 37 % 101 else "no"

    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", simulator)
    monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=lambda *a: list(CANDIDATES)))
    estimates = [float(int(c * 4) * 37 % 101) if c <= 20 else 0.0 for c in CANDIDATES]
    best, percentage = Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "T1", "USD", 1000, 20, 500)
    assert percentage == max(estimates) and best is CANDIDATES[estimates.index(max(estimates))]
    assert all(runs.get(c, 0) == (10000 if c <= 20 else 0) for c in CANDIDATES)


def test_search_over_a_hundred_candidates_on_real_simulations(monkeypatch):
    wheel = itertools.cycle(random.Random(5).randint(0, 36) for _ in range(100003))
    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=wheel.__next__))
    candidates = list(CANDIDATES)
    monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=lambda *a: candidates))
    (best, percentage), peak = peak_memory(
        lambda: Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "T1", "USD", 1000, 20, 500))
    assert any(best is c for c in candidates) and 0.0 < percentage <= 100.0
    assert peak < 1024 * 1024


@pytest.mark.parametrize(
    "args",
    [
        (1, 10**305, 1, 10**305),          # int stakes up to 27 * 2**999, exact
        (1e-280, 1e20, 1e6, 1e20),         # float stakes that round to 0 for hundreds of levels
        (0.5, 10**300, 10, 10**300),       # the first stake turns the balance into a float past the target
    ],
)
def test_a_thousand_losses_in_a_row(args, monkeypatch):
    spins = [0] * 1000 + [20] * 5000
    it = iter(spins)
    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=it.__next__))
    expected_it = iter(spins)
    try:
        ns = types.SimpleNamespace(find_bet_amount=models.find_bet_amount,
                                   Quantara=types.SimpleNamespace(spin_wheel=expected_it.__next__))
        expected = ("returned", models.simulate(ns, *args))
    except Exception as e:
        expected = ("raised", type(e), str(e))
    try:
        got, peak = peak_memory(lambda: Tollgrave.Tollgrave_Simulator(*args))
        got = ("returned", got)
    except Exception as e:
        got, peak = ("raised", type(e), str(e)), 0
    assert got == expected
    assert sum(1 for _ in it) == sum(1 for _ in expected_it)  # the same number of spins drawn
    assert peak < 1024 * 1024


def test_live_session_with_a_long_progression_and_a_thousand_losses(monkeypatch, tmp_path):
    log = []
    # 13 history numbers, the running round, a thousand losses, then wins back to the peak and the goal.
    host = ScriptedHost(log, numbers=[5] * 14 + [0] * 1000 + [20] * 3004, limit=100)
    monkeypatch.setattr(Tollgrave, "Spindrel", host)
    monkeypatch.setattr(Tollgrave, "time", ScriptedClock(log))
    monkeypatch.setattr(Tollgrave, "Veltrace", ScriptedVeltrace(log))
    monkeypatch.setattr(Tollgrave, "datetime", FixedDatetime)
    progression = [1] * 5000
    _, peak = peak_memory(lambda: Tollgrave.Tollgrave_Strategy(
        "Evolution", "T1", "USD", 1, 10000, 10, 9990, progression, "me@example.org", "v1", False))
    row = next(entry[1] for entry in log if entry[0] == "save_data")
    assert row[6:8] == [10012.0, "Won"]
    spins = next(entry[1] for entry in log if entry[0] == "save_balance")
    assert len(spins) == 1000 + 3004 + 1
    assert progression == [1] * 5000  # the caller's list is not changed
    assert peak < 16 * 1024 * 1024
