"""Benchmark of the planning functions: Tollgrave_Percentage and Tollgrave_Optimal_Base_Unit.

Run from the repository root, with the modules installed (scripts/dev-install):

    DISPLAY= xvfb-run -a .venv/bin/python bench/planning.py

Prints, per parameter set:
  * with the reference host's wheel (Quantara.spin_wheel): the time of one
    estimate (10,000 sessions), the number of spins it drew (from a first,
    counting run on the same seed), the time of as many bare calls of the same
    spin_wheel, and the ratio of the two times (the engine's overhead on top of
    the host's own cost);
  * with a spin source implemented in C (the __next__ of an iterator over a
    pre-drawn list): sessions and spins per second, which shows the engine's
    own cost;
the time of one Tollgrave_Optimal_Base_Unit over the host's candidates; and
one long estimate on the reference host's wheel, alone and beside a thread
that ticks every millisecond: the estimate's time either way, the ticks, and
the largest gap between two ticks (the longest the engine kept the ticking
thread waiting for the interpreter lock; Python code lets it in about every
sys.getswitchinterval()). Figures only; nothing is asserted.
"""
import argparse
import collections
import contextlib
import io
import itertools
import operator
import random
import sys
import threading
import time
import types

import Quantara
import Spindrel
import Tollgrave
import tollgrave_odds

PARAMETER_SETS = [
    (1, 100, 10, 50),
    (0.5, 200, 20, 100),
    (2, 1000, 100, 500),
]
RUNS = tollgrave_odds.RUNS_PER_ESTIMATE  # the sessions behind one estimate
# Used when the host offers no get_base_units for the table below.
FALLBACK_CANDIDATES = [0.1, 0.2, 0.5, 1, 2, 5, 10, 25]


def quiet(fn, *args):
    with contextlib.redirect_stdout(io.StringIO()):
        return fn(*args)


def best_of(repeats, fn):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def host_wheel(params, seed, repeats, make_wheel=None):
    """Engine time against the same number of bare spin_wheel calls; the engine
    draws from the host module Quantara itself unless `make_wheel` is given."""
    host = Quantara if make_wheel is None else None
    make_wheel = make_wheel or (lambda: Quantara.spin_wheel)
    rng = Quantara._rng  # the host wheel's own generator, reseeded so every run draws the same spins
    count = 0
    wheel = make_wheel()

    def counting():
        nonlocal count
        count += 1
        return wheel()

    rng.seed(seed)
    Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=counting)
    try:
        quiet(Tollgrave.Tollgrave_Percentage, *params)
    finally:
        Tollgrave.Quantara = Quantara
    spins = count

    def engine():
        rng.seed(seed)
        Tollgrave.Quantara = host or types.SimpleNamespace(spin_wheel=make_wheel())
        try:
            quiet(Tollgrave.Tollgrave_Percentage, *params)
        finally:
            Tollgrave.Quantara = Quantara

    def bare():
        rng.seed(seed)
        f = make_wheel()
        for _ in itertools.repeat(None, spins):
            f()

    def bare_from_c():
        # The same calls made by C code (map over operator.call), which pays
        # for entering the interpreter once per call as the engine does.
        rng.seed(seed)
        collections.deque(map(operator.call, itertools.repeat(make_wheel(), spins)), maxlen=0)

    # interleaved, so that a burst of load elsewhere on the machine hits all three alike
    t_engine = t_bare = t_bare_c = float("inf")
    for _ in range(repeats):
        t_engine = min(t_engine, best_of(1, engine))
        t_bare = min(t_bare, best_of(1, bare))
        t_bare_c = min(t_bare_c, best_of(1, bare_from_c))
    return spins, t_engine, t_bare, t_bare_c


def c_source(params, pre_drawn, repeats):
    """Engine alone: the spins come from a C-level iterator."""
    spins = 0

    def engine():
        nonlocal spins
        it = iter(pre_drawn)
        Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=it.__next__)
        try:
            quiet(Tollgrave.Tollgrave_Percentage, *params)
        finally:
            Tollgrave.Quantara = Quantara
        spins = len(pre_drawn) - operator.length_hint(it)

    t = best_of(repeats, engine)
    return spins, t


def beside_a_ticking_thread(fn):
    """(seconds fn took, ticks, largest gap in seconds) with a thread ticking every millisecond."""
    stop = threading.Event()
    ticks = []

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    thread = threading.Thread(target=tick)
    thread.start()
    while len(ticks) < 3:
        time.sleep(0.001)
    start = time.perf_counter()
    fn()
    end = time.perf_counter()
    while ticks[-1] <= end:
        time.sleep(0.001)
    stop.set()
    thread.join()
    inside = [t for t in ticks if start < t <= end] + [min(t for t in ticks if t > end)]
    return end - start, len(inside) - 1, max(b - a for a, b in zip([start] + inside, inside))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5, help="best of this many timings (default 5)")
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--long", nargs=4, type=float, metavar=("BASE_UNIT", "BALANCE", "GOAL", "MAX_LOSS"),
                        default=[0.2, 10000, 10000, 9000], help="the long estimate beside a ticking thread")
    parser.add_argument("--table", nargs=3, metavar=("CASINO", "TABLE", "CURRENCY"),
                        default=["Evolution", "Lightning", "EUR"],
                        help="table whose candidates Spindrel.get_base_units gives")
    args = parser.parse_args()

    print(f"Tollgrave_Percentage, reference host wheel (best of {args.repeats})")
    print("  ratio: engine time / time of as many bare calls from a Python loop;")
    print("  ratio C: the same against bare calls made from C (map over operator.call)")
    print(f"{'parameters':>22} {'spins':>9} {'engine s':>9} {'bare s':>9} {'ratio':>6} {'ratio C':>7} "
          f"{'sessions/s':>11} {'spins/s':>11}")
    for params in PARAMETER_SETS:
        spins, t_engine, t_bare, t_bare_c = host_wheel(params, args.seed, args.repeats)
        print(f"{str(params):>22} {spins:>9} {t_engine:>9.4f} {t_bare:>9.4f} {t_engine / t_bare:>6.3f} "
              f"{t_engine / t_bare_c:>7.3f} {RUNS / t_engine:>11.0f} {spins / t_engine:>11.0f}")

    rng = random.Random(args.seed)
    pre_drawn = [rng.randint(0, 36) for _ in range(8_000_000)]
    print(f"\nTollgrave_Percentage, C-level spin source (best of {args.repeats})")
    print(f"{'parameters':>22} {'spins':>9} {'engine s':>9} {'sessions/s':>11} {'spins/s':>11}")
    for params in PARAMETER_SETS:
        spins, t = c_source(params, pre_drawn, args.repeats)
        print(f"{str(params):>22} {spins:>9} {t:>9.4f} {RUNS / t:>11.0f} {spins / t:>11.0f}")

    casino, table, currency = args.table
    limits = (1000, 100, 500)  # initial_balance, goal, max_loss
    get = getattr(Spindrel, "get_base_units", None)
    source = "host"
    if get is None:
        source = "fallback list (Spindrel has no get_base_units)"
        Tollgrave.Spindrel = types.SimpleNamespace(get_base_units=lambda *_: list(FALLBACK_CANDIDATES))
    try:
        candidates = (get or Tollgrave.Spindrel.get_base_units)(casino, table, currency)
        start = time.perf_counter()
        best = quiet(Tollgrave.Tollgrave_Optimal_Base_Unit, casino, table, currency, *limits)
        elapsed = time.perf_counter() - start
    finally:
        Tollgrave.Spindrel = Spindrel
    print(f"\nTollgrave_Optimal_Base_Unit{(casino, table, currency, *limits)}, candidates from {source}:")
    print(f"  {list(candidates)} -> {best} in {elapsed:.3f} s")

    long = tuple(int(x) if x.is_integer() else x for x in args.long)

    def estimate():
        Quantara._rng.seed(args.seed)
        return quiet(Tollgrave.Tollgrave_Percentage, *long)

    start = time.perf_counter()
    alone = estimate()
    t_alone = time.perf_counter() - start
    t_beside, ticks, gap = beside_a_ticking_thread(estimate)
    print(f"\nTollgrave_Percentage{long}, reference host wheel, beside a thread ticking every 1 ms "
          f"(switch interval {sys.getswitchinterval() * 1e3:g} ms)")
    print(f"  alone {t_alone:.3f} s -> {alone}; beside the thread {t_beside:.3f} s, {ticks} ticks, "
          f"largest gap {gap * 1e3:.1f} ms")


if __name__ == "__main__":
    main()
