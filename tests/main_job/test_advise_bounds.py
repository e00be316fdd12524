"""advise keeps its budgets whatever is asked: a grid past the limit, a family or range too wide,
or a thread count out of range is one line and exit status 2 before any work; --max-seconds cuts
a search short with exit 0 and lists what it did not solve; its --json is strict JSON and is
printed whole on a full disk."""
import json
import os
import resource
import subprocess
import sys
import threading
import time
import types

import pytest

import tollgrave_odds
from disk_faults import fill
from main_job_testing import refhost
from refhost.jobs import advise_grid, advise_search
from refhost.jobs.outcomes import Setting
from refhost.table import catalog
from refhost.table.chips import can_lay
from refhost.table.money import from_cents

CPUS = len(os.sched_getaffinity(0))
# Heavy plans: a few ms to a second a solve, so that no grid of them ends in a second.
HEAVY = ["--balance", "3000", "--goal", "600", "--loss", "1500", "--base-unit", "0.2"]


def refused(run):
    assert "Traceback" not in run.stdout + run.stderr
    assert run.returncode == 2 and run.stdout == "", (run.returncode, run.stdout)
    [line] = run.stderr.splitlines()
    assert line.startswith("refhost: error: ")
    return line


def _within_memory():
    # Far below what building these grids took (5 GB), above what the interpreter needs.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


@pytest.mark.parametrize("args, words", [
    (["--goals", ",".join(map(str, range(1, 2001))), "--losses",
      ",".join(map(str, range(1, 51)))],
     "the grid holds 100,800,000 plans (48 base units x 2,000 goals x 50 loss limits x 21 "
     "progressions), more than the 100,000 a search takes; narrow --unit-range, --goals, "
     "--losses or --family"),
    (["--family", "200000:1"], "--family 200000:1 makes progressions of up to 200,000 "
                               "multipliers, more than 64; narrow --family"),
    (["--family", "30:9", "--units", "1", "--losses", "50"],
     "the grid holds more than 100,000 plans (1 base unit x 1 goal x 1 loss limit x more than "
     "100,000 progressions), more than the 100,000 a search takes; narrow --family"),
    (["--unit-range", "0.01:1000"],
     "the grid holds 1,049,790 plans (9,998 base units x 1 goal x 5 loss limits x 21 "
     "progressions), more than the 100,000 a search takes; narrow --unit-range, --losses or "
     "--family"),
    (["--unit-range", "0.01:100000000", "--losses", "50", "--progressions", "2,3"],
     "the grid holds 999,999,998 plans"),
], ids=["goals-x-losses", "long-family", "wide-family", "unit-range", "huge-unit-range"])
@pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                    reason="the sanitizer's shadow memory does not fit under the address-space limit")
def test_a_grid_past_the_limit_is_refused_at_once_in_one_line(tmp_path, args, words):
    began = time.monotonic()
    run = subprocess.run([sys.executable, "-m", "refhost", "advise", *args, "--runtime",
                          tmp_path], capture_output=True, text=True, timeout=60,
                         preexec_fn=_within_memory)
    took = time.monotonic() - began
    assert words in refused(run), run.stderr
    print(f"\nrefused in {took:.2f} s")
    assert not (tmp_path / "host-data").exists(), "refused before anything is written"


@pytest.mark.parametrize("threads", ["0", "-1", "x", "9" * 401, str(CPUS + 1), "1.5", "٣"])
def test_a_thread_count_out_of_range_is_one_line(tmp_path, threads):
    line = refused(refhost("advise", "--threads", threads, "--runtime", tmp_path))
    assert f"a whole number from 1 to {CPUS} (the CPUs here)" in line, line


def test_the_grid_is_counted_as_it_would_be_built():
    for casino, name in catalog.known_tables():
        chips = tuple(catalog.spec_for(casino, name).chips)
        made = [c for c in range(1, 6001) if can_lay(chips, from_cents(c))]
        for low, high in [(1, 6000), (25, 26), (30, 30), (7, 4999), (5000, 4000)]:
            want = [c for c in made if low <= c <= high]
            assert advise_grid.units_count(chips, low, high) == len(want), (name, low, high)
            assert advise_grid.units_of(chips, low, high) == [advise_grid.whole(c) for c in want]
    for length, top in [(0, 1), (2, 4), (3, 1), (4, 3)]:
        family = advise_grid.Family(length, top)
        listed = list(family)
        assert [family[i] for i in range(len(family))] == listed
        assert len(family) == len(listed) == family.counted(10**9)
        assert all(p in family for p in listed) and [top + 1] not in family
        assert [1] * (length + 1) not in family


class FakeOdds:
    """A solver whose plans hold as many states as their base unit in cents, that takes a few
    ms a solve and counts the states held at once by all threads."""
    StateLimitError = tollgrave_odds.StateLimitError
    SolveCancelled = tollgrave_odds.SolveCancelled

    def __init__(self):
        self.held = self.most = 0
        self.lock = threading.Lock()
        self.asked = []

    def session_odds(self, unit, balance, goal, loss, progression, limit, *, max_states,
                     cancel=None):
        states = round(unit * 100)
        with self.lock:
            self.asked.append((unit, max_states))
            if states > max_states:
                raise self.StateLimitError("past the cap")
            self.held += states
            self.most = max(self.most, self.held)
        time.sleep(0.01)
        with self.lock:
            self.held -= states
        return types.SimpleNamespace(won=unit / 100, expected_balance=balance - unit,
                                     expected_bets=1.0, lost=0, table_limit=0, tied=0,
                                     final_balances=[])


def test_threads_hold_one_budget_of_states_and_retry_alone_past_their_share():
    units = [c / 100 for c in range(1, 41)] + [30.5, 45, 60]   # 3,050, 4,500 and 6,000 states
    grid = advise_grid.Grid(units, [20], [50], advise_grid.Progressions([[2, 3]], [2, 3]))
    job = types.SimpleNamespace(max_states=5000, max_loss_limit=None, max_expected_loss=None,
                                max_hours=None)
    odds = FakeOdds()
    s = advise_search.search(odds, Setting(100, 1000, 20), grid, job, threads=4,
                             deadline=time.monotonic() + 60)
    assert s.threads == 4 and odds.most <= 5000
    assert sorted(u for u, cap in odds.asked if cap == 5000) == [30.5, 45, 60]
    assert {cap for u, cap in odds.asked if u < 30} == {1250}
    assert {c[1] for c in s.past_cap} == {60} and s.unsolved == []
    assert s.solved + len(s.past_cap) == grid.size
    assert s.best.base_unit == 45 and s.best.odds is not None


class StuckOdds:
    """A solver that never ends until its cancel flag is set."""
    StateLimitError = tollgrave_odds.StateLimitError
    SolveCancelled = tollgrave_odds.SolveCancelled

    def session_odds(self, *args, max_states, cancel=None):
        cancel.wait()
        raise self.SolveCancelled("stopped")


def test_the_solves_in_flight_at_the_deadline_are_stopped_and_listed():
    grid = advise_grid.Grid([0.2, 0.5, 1, 2], [20], [50], advise_grid.Progressions([[2, 3]],
                                                                                   [2, 3]))
    job = types.SimpleNamespace(max_states=4000, max_loss_limit=None, max_expected_loss=None,
                                max_hours=None)
    began = time.monotonic()
    s = advise_search.search(StuckOdds(), Setting(100, 1000, 20), grid, job, threads=2,
                             deadline=began + 0.3)
    assert time.monotonic() - began < 2
    assert s.solved == 0 and sorted(c[1] for c in s.unsolved) == [0.2, 0.5, 1, 2]


@pytest.mark.parametrize("grid, size", [([], 5040), (["--unit-range", "0.2:40"], 41_790)],
                         ids=["default-grid", "unit-range"])
def test_a_search_past_max_seconds_stops_and_lists_what_it_did_not_solve(tmp_path, grid, size):
    began = time.monotonic()
    run = refhost("advise", *HEAVY, *grid, "--max-seconds", "3", "--json", "--runtime", tmp_path)
    took = time.monotonic() - began
    assert run.returncode == 0, run.stderr
    doc = json.loads(run.stdout)
    print(f"\nadvise --max-seconds 3 took {took:.1f} s: {doc['solves']:,} solved, "
          f"{len(doc['unsolved']):,} not")
    assert doc["unsolved"] and doc["solves"] > 0
    assert doc["solves"] + doc["past_cap"] + len(doc["unsolved"]) == doc["grid"]["size"] == size
    plan = {"base_unit", "progression", "goal", "max_loss"}
    assert all(set(p) == plan for p in doc["unsolved"] + doc["past_cap_plans"])
    keys = {json.dumps(p, sort_keys=True) for p in doc["unsolved"]}
    assert len(keys) == len(doc["unsolved"])
    assert not keys & {json.dumps({k: p[k] for k in plan}, sort_keys=True)
                       for p in doc["frontier"]}
    assert f"{len(doc['unsolved']):,} of the {size:,} plans, not reached within --max-seconds 3" \
        in run.stderr
    assert "solves (" in run.stderr, "progress shown while it runs"


def test_json_is_strict():
    from refhost import strict_json

    doc = strict_json.finite({"a": float("-inf"), "b": [1.0, float("nan")],
                              "c": {"reason": "past", "d": float("inf"), "e": 2}})
    assert doc == {"a": None, "b": [1.0, None], "reason": "a is unbounded (-inf)",
                   "c": {"reason": "past; d is unbounded (inf)", "d": None, "e": 2}}
    json.dumps(doc, allow_nan=False)


def test_advise_json_on_a_full_disk_is_printed_whole_and_says_the_chart_is_lost(small_disk):
    runtime = small_disk(256) / "rt"
    assert refhost("install", "--runtime", runtime).returncode == 0
    fill(runtime.parent, leave_kib=8)
    run = refhost("advise", "--json", "--runtime", runtime)
    assert "Traceback" not in run.stderr
    doc = json.loads(run.stdout)
    assert doc["best"]["method"] == "exact" and doc["solves"] == doc["grid"]["size"]
    assert "frontier" not in doc["files"]
    assert run.returncode == 3
    assert run.stderr.splitlines()[-1] == (
        "refhost: the frontier chart could not be written (the disk is full); the advice is "
        "shown in full, its chart is not saved")
