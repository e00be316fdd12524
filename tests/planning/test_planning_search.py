"""Tollgrave_Optimal_Base_Unit over the host's candidate base units."""
import itertools
import subprocess
import sys
import types

import pytest

import Tollgrave

SEARCH_LINE = "Please wait while calculating the optimal base unit ...\n"
TABLE = ("Casino", "Table 7", "EUR")


@pytest.fixture
def host(monkeypatch):
    """host(candidates, successes) -> record of the calls.

    Spindrel.get_base_units returns `candidates`; the simulator answers "yes"
    to the first successes[candidate] of that candidate's runs."""
    def install(candidates, successes=None):
        record = types.SimpleNamespace(host_calls=[], runs={})

        def get_base_units(*args, **kwargs):
            record.host_calls.append((args, kwargs))
            return candidates

        def simulator(base_unit, initial_balance, goal, max_loss):
            key = id(base_unit)
            record.runs[key] = record.runs.get(key, 0) + 1
            return "yes" if record.runs[key] <= (successes or {}).get(base_unit, 0) else "no"

        monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=get_base_units))
        monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", simulator)
        record.simulated = lambda c: record.runs.get(id(c), 0)
        return record
    return install


@pytest.mark.parametrize("candidates, successes, limits, expected", [
    # ties go to the first candidate in the host's order
    ([1, 2, 5], {1: 8000, 2: 8000, 5: 7000}, (100, 10, 50), (1, 80.0)),
    ([1, 2, 5], {1: 100, 2: 200, 5: 9000}, (100, 10, 50), (5, 90.0)),
    # goal 1: candidate 2 exceeds it; 1 equals it and is estimated
    ([0.5, 1, 2], {0.5: 10, 1: 20, 2: 9999}, (2, 1, 2), (1, 0.2)),
    # every estimate 0.0: the first candidate, although it lies outside the limits
    ([50, 1, 2], {}, (100, 10, 20), (50, 0.0)),
])
def test_best_candidate(host, capsys, candidates, successes, limits, expected):
    record = host(candidates, successes)
    result = Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, *limits)
    assert result == expected and type(result) is tuple and type(result[1]) is float
    assert record.host_calls == [(TABLE, {})]
    initial_balance, goal, max_loss = limits
    for c in candidates:
        within = c <= goal and c <= initial_balance and c <= max_loss
        assert record.simulated(c) == (10000 if within else 0)
    assert capsys.readouterr().out == SEARCH_LINE


def test_no_simulation_when_every_candidate_exceeds_max_loss(host, capsys):
    record = host([5, 10, 20], {5: 10000, 10: 10000, 20: 10000})
    assert Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 1000, 100, 4) == (5, 0.0)
    assert record.runs == {}


def test_the_hosts_own_object_is_returned(host, capsys):
    candidates = [2.5, 10**20 + 1, 3]
    host(candidates, {10**20 + 1: 1})
    best, _ = Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 10**21, 10**21, 10**21)
    assert best is candidates[1]


class Limit:
    """A limit that records the comparisons made with it."""

    def __init__(self, name, passes, log):
        self.name, self.passes, self.log = name, passes, log

    def __ge__(self, candidate):  # candidate <= limit, reflected
        self.log.append(self.name)
        return self.passes


@pytest.mark.parametrize("passes, compared, simulated", [
    ((True, True, True), ["goal", "initial_balance", "max_loss"], 10000),
    ((True, True, 0), ["goal", "initial_balance", "max_loss"], 0),
    ((1, [], True), ["goal", "initial_balance"], 0),
    ((False, True, True), ["goal"], 0),
])
def test_limits_tested_in_order_stopping_at_the_first_false(host, capsys, passes, compared, simulated):
    log = []
    goal, initial_balance, max_loss = (Limit(n, p, log)
                                       for n, p in zip(["goal", "initial_balance", "max_loss"], passes))
    candidate = object()
    record = host([candidate])
    assert Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, initial_balance, goal, max_loss) == (candidate, 0.0)
    assert log == compared
    assert record.simulated(candidate) == simulated


def test_candidates_iterated_once_then_indexed(host, capsys):
    class HostList(list):
        iterations = 0
        indexed = []

        def __iter__(self):
            HostList.iterations += 1
            return super().__iter__()

        def __getitem__(self, i):
            HostList.indexed.append(i)
            return super().__getitem__(i)

    host(HostList([1, 2]), {2: 5})
    assert Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 100, 10, 50) == (2, 0.05)
    assert (HostList.iterations, HostList.indexed) == (1, [1])


@pytest.mark.parametrize("candidates, error, text", [
    ([], ValueError, None),  # max()'s own message for an empty sequence
    (iter([1, 2]), TypeError, "'list_iterator' object is not subscriptable"),
    ([1, "2"], TypeError, "'<=' not supported between instances of 'str' and 'int'"),
])
def test_failures_after_the_progress_line(host, capsys, candidates, error, text):
    host(candidates)
    with pytest.raises(error) as raised:
        Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 100, 10, 50)
    if text is None:
        with pytest.raises(error) as builtin:
            max([])
        text = str(builtin.value)
    assert str(raised.value) == text
    assert capsys.readouterr().out == SEARCH_LINE


def test_deleted_spindrel_raises_name_error(capsys, delattr_in_place):
    delattr_in_place(Tollgrave, "Spindrel")
    with pytest.raises(NameError, match="name 'Spindrel' is not defined"):
        Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 100, 10, 50)
    assert capsys.readouterr().out == SEARCH_LINE


def test_builtin_estimates_print_only_the_search_line(monkeypatch, capsys):
    # the module's own simulator on a scripted wheel: a win at once reaches goal 3 for base unit 1
    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=itertools.repeat(20).__next__))
    monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=lambda *args: [1, 2]))
    assert Tollgrave.Tollgrave_Optimal_Base_Unit(*TABLE, 100, 3, 50) == (1, 100.0)
    assert capsys.readouterr().out == SEARCH_LINE


# Each session here is far shorter than the engine's interval between signal checks, the spin
# source is C-level (no bytecode runs, so the interpreter never looks at signals on its own), and
# the candidate list never ends: only the handler can stop the search. The child's time limit only
# turns a hang into a failure.
ENDLESS_SEARCH = r"""
import decimal, itertools, random, signal, types
import Tollgrave
r = random.Random(7)
spins = itertools.cycle([r.randint(0, 36) for _ in range(10007)])
Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=spins.__next__)
candidate = {candidate}
Tollgrave.Spindrel = types.SimpleNamespace(get_base_units=lambda *a: itertools.repeat(candidate))

class Stop(Exception):
    pass

def handler(*a):
    raise Stop

signal.signal(signal.SIGALRM, handler)
signal.setitimer(signal.ITIMER_REAL, 0.01)
try:
    Tollgrave.Tollgrave_Optimal_Base_Unit("c", "t", "u", 100, 10, 50)
except Stop:
    print("stopped by the handler")
"""


@pytest.mark.parametrize("candidate", ["1", "0.5", "decimal.Decimal('1')"], ids=["int", "float", "Decimal"])
def test_endless_search_of_short_sessions_stops_at_a_signal(candidate):
    try:
        done = subprocess.run([sys.executable, "-c", ENDLESS_SEARCH.format(candidate=candidate)],
                              capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("the search never let the signal handler run")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "stopped by the handler"
