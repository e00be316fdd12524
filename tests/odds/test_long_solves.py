"""Long solves: a signal handler's exception stops them, other threads run meanwhile, and a
session that reaches a state where the engine itself fails has no exact odds (ValueError)."""
import itertools
import os
import subprocess
import sys
import threading
import time
import types

import pytest

import Tollgrave
import tollgrave_odds

from alarm import Alarm, alarm_after

# About twelve million states: long enough for a timer to go off, and a thread to run, inside.
LONG = (0.05, 1000, 500, 500)


def test_a_signal_handler_stops_a_long_solve():
    with pytest.raises(Alarm), alarm_after(0.02):
        tollgrave_odds.simulator_odds(*LONG)
    with pytest.raises(Alarm), alarm_after(0.02):
        tollgrave_odds.session_odds(*LONG, [1], 1000)
    assert tollgrave_odds.simulator_odds(1, 100, 10, 50).states == 23  # and the next call is whole


def test_other_threads_run_during_a_solve():
    counts = []
    stop = threading.Event()

    def count():
        n = 0
        while not stop.is_set():
            n += 1
            if n % 1000 == 0:
                counts.append(time.perf_counter())

    worker = threading.Thread(target=count)
    worker.start()
    try:
        time.sleep(0.01)
        began = time.perf_counter()
        tollgrave_odds.simulator_odds(*LONG)
        ended = time.perf_counter()
    finally:
        stop.set()
        worker.join()
    # Held for the whole solve, the interpreter lock would let the thread count nothing meanwhile.
    assert sum(began < t < ended for t in counts) >= 10


def always(pocket):
    return types.SimpleNamespace(spin_wheel=itertools.repeat(pocket).__next__)


def test_simulator_past_its_largest_stake(monkeypatch):
    # With a base unit this small the stake is still below the loss floor's reach after 1025
    # losses in a row, where find_bet_amount's power of two no longer converts to a float.
    monkeypatch.setattr(Tollgrave, "Quantara", always(0))
    with pytest.raises(OverflowError):
        Tollgrave.Tollgrave_Simulator(1e-310, 100, 10, 50)
    with pytest.raises(ValueError, match="after 1025 losses in a row the simulator's stake is too large"):
        tollgrave_odds.simulator_odds(1e-310, 100, 10, 50)


def test_session_past_the_end_of_its_progression():
    # Stakes of 0.0 all the way through the progression and its 1000 doublings: a live session
    # that kept losing would read past the end of its progression (IndexError).
    with pytest.raises(ValueError, match="lose 1002 bets in a row, past the progression and its 1000 "
                                         "doublings, where the live session raises IndexError"):
        tollgrave_odds.session_odds(1e-310, 100, 10, 50, [1], 100)


def test_stakes_too_large_to_work_with():
    # The stake per street of 9 * 10 ** 400 is no float (OverflowError in the live session).
    with pytest.raises(ValueError, match="^progression: the stake after 1 losses in a row is too large"):
        tollgrave_odds.session_odds(1, 100, 10, 50, [10 ** 400], 100)


# A solve within an address space of the process's own plus LIMIT_MIB: the progression is the
# caller's; the solve's own memory is what its cap on states allows.
BOUNDED_SOLVE = """
import resource, sys, tollgrave_odds
progression = [1] * 10 ** 7
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (size + {limit_mib} * 2 ** 20, resource.RLIM_INFINITY))
try:
    tollgrave_odds.session_odds(1, 100, 20, 50, progression, 1000, max_states={max_states})
except ValueError as e:
    print(e)
"""


@pytest.mark.parametrize("max_states", [1, 100_000])
def test_a_long_progression_costs_no_memory_past_the_cap(max_states):
    # Multipliers of 1 keep the stake in reach at every level, and a win back to the peak resets
    # the level so seldom that the states climb the levels until the cap stops them.
    code = BOUNDED_SOLVE.format(limit_mib=64, max_states=max_states)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith(f"the session reaches more than {max_states} states")


# About fifty million states, seconds of solving: long enough to be cancelled well inside.
LONGER_SESSION = ((0.1, 1000, 100, 500, [1] * 300, 100000), {"max_states": 10 ** 9})


@pytest.mark.parametrize("fn, args, keywords", [
    (tollgrave_odds.simulator_odds, (0.01, 1000, 500, 500), {"max_states": 10 ** 9}),
    (tollgrave_odds.session_odds, *LONGER_SESSION),
])
def test_a_cancel_flag_set_mid_solve_stops_it(fn, args, keywords):
    cancel = threading.Event()
    timer = threading.Timer(0.2, cancel.set)
    began = time.perf_counter()
    timer.start()
    try:
        with pytest.raises(tollgrave_odds.SolveCancelled):
            fn(*args, **keywords, cancel=cancel)
    finally:
        timer.cancel()
    assert cancel.is_set() and time.perf_counter() - began < 1.2


class Flag:
    def __init__(self, answer):
        self.answer, self.asked = answer, 0

    def is_set(self):
        self.asked += 1
        if isinstance(self.answer, BaseException):
            raise self.answer
        return self.answer


SHORT_SOLVES = [
    (tollgrave_odds.simulator_odds, (1, 100, 10, 50)),
    (tollgrave_odds.session_odds, (1, 100, 10, 50, [2, 3], 100)),
]


@pytest.mark.parametrize("fn, args", SHORT_SOLVES)
def test_a_short_solve_asks_its_flag_once_at_the_start(fn, args):
    unset = Flag(0)
    assert fn(*args, cancel=unset) == fn(*args) == fn(*args, cancel=None) and unset.asked == 1
    set_flag = threading.Event()
    set_flag.set()
    with pytest.raises(tollgrave_odds.SolveCancelled):
        fn(*args, cancel=set_flag)
    with pytest.raises(tollgrave_odds.SolveCancelled):
        fn(*args, cancel=Flag([1]))  # any true answer
    assert not issubclass(tollgrave_odds.SolveCancelled, ValueError)


class Refusal(Exception):
    pass


class NoTruth:
    def __bool__(self):
        raise Refusal


@pytest.mark.parametrize("fn, args", SHORT_SOLVES)
@pytest.mark.parametrize("cancel, error", [
    (Flag(Refusal()), Refusal),               # the flag's own exception propagates
    (Flag(NoTruth()), Refusal),               # and the answer's, when its truth fails
    (object(), TypeError),                    # no is_set
    (types.SimpleNamespace(is_set=True), TypeError),  # not callable
    (True, TypeError),
])
def test_a_cancel_flag_that_cannot_be_asked(fn, args, cancel, error):
    with pytest.raises(error):
        fn(*args, cancel=cancel)


def test_a_flag_that_fails_mid_solve_stops_it():
    class Later:
        asked = 0

        def is_set(self):
            self.asked += 1
            if self.asked > 2:
                raise Refusal
            return False

    flag = Later()
    with pytest.raises(Refusal):
        tollgrave_odds.session_odds(*LONGER_SESSION[0], **LONGER_SESSION[1], cancel=flag)
    assert flag.asked == 3


# A live session whose flat stakes and tiny goal keep nearly all of its 1.7 million states in its
# first group, one strongly connected component: where a solve's memory peaks.
ONE_LARGE_GROUP = """
import tollgrave_odds
progression = [1] * 3000
def peak():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) * 1024
before = peak()
odds = tollgrave_odds.session_odds(0.05, 1000, 0.01, 90, progression, 100000)
print(odds.states, peak() - before)
"""


@pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                    reason="the sanitizer's red zones and quarantine are memory the solve does not hold")
def test_a_large_group_takes_at_most_40_bytes_a_state():
    done = subprocess.run([sys.executable, "-c", ONE_LARGE_GROUP], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    states, gained = map(int, done.stdout.split())
    assert states > 1_500_000 and gained / states <= 40, (states, gained / states)
