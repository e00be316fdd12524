"""The engine shares the interpreter with the host's other threads, as the Python it stands for
would: its long loops that run no bytecode (every call C-level) still let a waiting thread in now
and then, answer exactly what they answer alone, and see at the next look-up a module attribute
that another thread rebinds meanwhile."""
import contextlib
import decimal
import functools
import heapq
import itertools
import operator
import threading
import time
import types

import pytest

import Quantara
import Tollgrave
import tollgrave_odds


@contextlib.contextmanager
def heartbeat():
    """A thread that ticks every millisecond while the block runs. The record it yields gets,
    when the block ends, `run` (the block's time) and `largest_gap`: the longest time in the
    block in which the thread did not get to tick."""
    stop = threading.Event()
    ticks = []

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    thread = threading.Thread(target=tick, daemon=True)
    thread.start()
    while len(ticks) < 3:  # ticking before the block starts
        time.sleep(0.001)
    record = types.SimpleNamespace()
    start = time.perf_counter()
    try:
        yield record
    finally:
        end = time.perf_counter()
        while not [t for t in ticks if t > end]:  # the first tick after the block closes its last gap
            time.sleep(0.001)
        stop.set()
        thread.join()
        inside = [t for t in ticks if start < t <= end] + [min(t for t in ticks if t > end)]
        record.run = end - start
        record.largest_gap = max(b - a for a, b in zip([start] + inside, inside))


@pytest.fixture
def host(monkeypatch, tmp_path):
    """The module's host names restored afterwards, the reference wheel's generator too."""
    for name in ("Quantara", "Spindrel", "time", "read_data_from_file", "find_bet_amount"):
        monkeypatch.setattr(Tollgrave, name, getattr(Tollgrave, name))
    monkeypatch.setenv("APPDATA", str(tmp_path))
    state = Quantara._rng.getstate()
    yield monkeypatch
    Quantara._rng.setstate(state)


def reference_estimate(mp):
    # the reference host's wheel is C-level: a spin runs no bytecode
    mp.setattr(Tollgrave, "Quantara", Quantara)

    def estimate():
        Quantara.reseed(11)
        return Tollgrave.Tollgrave_Percentage(0.5, 5000, 2000, 2000)
    return estimate, estimate()  # the same estimate made alone first


def winning_streak(mp, base_unit, initial_balance, wins, max_loss):
    """One session that wins every spin at level 1 (+3 base units), `wins` spins to its goal."""
    mp.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=itertools.repeat(20).__next__))
    return (lambda: Tollgrave.Tollgrave_Simulator(base_unit, initial_balance, 3 * base_unit * wins, max_loss)), "yes"


def search_past_the_limits(mp):
    # candidates above every limit: no session, only the comparisons
    far = range(10**9, 10**9 + 25_000_000)
    mp.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=lambda *a: far))
    return (lambda: Tollgrave.Tollgrave_Optimal_Base_Unit("c", "t", "u", 100, 10, 50)), (10**9, 0.0)


def live_session(casino, table, number):
    return Tollgrave.Tollgrave_Strategy(casino, table, "EUR", 1, 100, 10, 50, number, "me@example.org", "v4", False)


def settings_read_again(mp):
    # read_data_from_file rebound to a C-level callable that finds no document 8,000,000 times
    document = {"Tollgrave_progs": "2"}
    mp.setattr(Tollgrave, "read_data_from_file",
               functools.partial(next, itertools.chain(itertools.repeat(None, 8_000_000), [document])))
    mp.setattr(Tollgrave, "Spindrel", types.SimpleNamespace())  # the session stops right after the wait
    return (lambda: live_session("c", "t", 0)), AttributeError


def table_lit(mp):
    # is_light(casino, table) as heapq.heappushpop(casino, table): true (-1) while the casino
    # "heap" still holds a -1, so 1,500,000 polls, all C-level
    mp.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(is_light=heapq.heappushpop, mute=operator.is_,
                                                            speak_message=int))
    mp.setattr(Tollgrave, "time", types.SimpleNamespace(time=time.time, sleep=int))
    return (lambda: live_session([-1] * 1_500_000, 0, [2])), AttributeError  # no can_I_bet after the wait


def exact_odds(mp):
    # tollgrave_odds works without the lock itself once a solve grows long (twelve million states here)
    def solve():
        return tollgrave_odds.simulator_odds(0.05, 1000, 500, 500)
    return solve, solve()


D = decimal.Decimal

# Each makes (work, what the work gives: a value or an exception type) and takes about a second.
LONG_LOOPS = [
    pytest.param(reference_estimate, id="estimate-on-the-reference-wheel"),
    pytest.param(lambda mp: winning_streak(mp, 1, 100, 20_000_000, 50), id="session-fast-engine"),
    pytest.param(lambda mp: winning_streak(mp, D(1), D(100), 300_000, D(50)), id="session-exact-engine"),
    pytest.param(search_past_the_limits, id="search"),
    pytest.param(settings_read_again, id="settings-read-again"),
    pytest.param(table_lit, id="is-light-poll"),
    pytest.param(exact_odds, id="exact-odds-solve"),
]


@pytest.mark.parametrize("make", LONG_LOOPS)
def test_waiting_threads_run_during_a_long_loop(host, make, capsys):
    work, expected = make(host)
    with heartbeat() as beat:
        if isinstance(expected, type) and issubclass(expected, Exception):
            with pytest.raises(expected):
                work()
        else:
            assert work() == expected
    # about every switch interval (5 ms) in the interpreter's own loop; a gap of a quarter of the
    # run would mean the lock was held for most of it (held throughout, the gap is the whole run).
    # Relative to the run, so a slow machine does not fail it.
    assert beat.largest_gap < beat.run / 4, (beat.largest_gap, beat.run)


class Rebound(Exception):
    """Raised by what another thread bound in the middle of a session."""


def refuse(*args):
    raise Rebound


# (rebinding, spins the old wheel may still give after it: the stake of a spin that was already
# drawn comes from the new find_bet_amount)
REBINDINGS = [
    pytest.param(lambda: setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=refuse)), 0,
                 id="Quantara-in-the-module"),
    pytest.param(lambda: setattr(Tollgrave.Quantara, "spin_wheel", refuse), 0, id="spin_wheel-in-the-namespace"),
    pytest.param(lambda: setattr(Tollgrave, "find_bet_amount", refuse), 1, id="find_bet_amount-in-the-module"),
]


@pytest.mark.parametrize("rebind, spins_after", REBINDINGS)
def test_a_name_another_thread_rebinds_is_seen_at_the_next_look_up(host, rebind, spins_after):
    spins = 30_000_000
    wheel = itertools.repeat(20, spins)  # wins only: without the rebinding, "yes" after 10,000,000
    host.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=wheel.__next__))
    left_at_rebinding = []

    def rebinder():
        while operator.length_hint(wheel) == spins:  # until the session has begun
            time.sleep(0.001)
        rebind()
        left_at_rebinding.append(operator.length_hint(wheel))

    thread = threading.Thread(target=rebinder, daemon=True)
    thread.start()
    try:
        with pytest.raises(Rebound):
            Tollgrave.Tollgrave_Simulator(1, 100, 3 * 10_000_000, 50)
    finally:
        thread.join()
    assert left_at_rebinding[0] < spins
    assert left_at_rebinding[0] - operator.length_hint(wheel) <= spins_after
