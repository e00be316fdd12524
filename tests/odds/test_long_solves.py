"""Long solves: a signal handler's exception stops them, other threads run meanwhile, and a
session that reaches a state where the engine itself fails has no exact odds (ValueError)."""
import itertools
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
