"""A signal handler's exception stops a planning call that plays many short sessions.

Each session here is far shorter than the engine's interval between signal checks, the
spin source is C-level (no bytecode runs, so the interpreter never looks at signals on
its own), and the candidate list never ends: only the handler can stop the search. The
child's time limit only turns a hang into a failure."""
import subprocess
import sys

import pytest

CHILD = r"""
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
        done = subprocess.run([sys.executable, "-c", CHILD.format(candidate=candidate)],
                              capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("the search never let the signal handler run")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "stopped by the handler"
