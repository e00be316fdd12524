"""Benchmark of the exact odds (tollgrave_odds) against the Monte Carlo they replace.

Run from the repository root, with the modules installed (scripts/dev-install):

    DISPLAY= xvfb-run -a .venv/bin/python bench/odds.py

Prints, for the three planning sets of bench/planning.py and a large one, in one process:
  * simulator_odds against one Tollgrave_Percentage (10,000 simulated sessions) drawing its
    spins from a C-level source (the __next__ of an iterator over a pre-drawn list): the states,
    both times and their ratio;
  * session_odds, for the player's progression at the table's limit per street, against 10,000
    live ledgers played in Python on the same pre-drawn spins (each bet wins on 27 of the 37
    pockets, as nine distinct streets do);
  * the peak resident memory of a fresh process that imports tollgrave_odds alone and solves
    the set once;
  * bytes per state of large solves: the peak resident memory a fresh process gains over one
    solve, divided by the solve's states (one group of 6.8 million states, where a solve's
    memory peaks; 16 million states in many groups; the simulator's 338 million).
Figures only; nothing is asserted.
"""
import argparse
import contextlib
import io
import math
import random
import subprocess
import sys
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
    (0.2, 1000, 500, 500),
]
TABLE = ("Evolution", "Lightning")


def best_of(repeats, fn):
    best = math.inf
    for _ in range(repeats):
        start = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - start)
    return best


def estimate_time(params, pre_drawn, repeats):
    def estimate():
        Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=iter(pre_drawn).__next__)
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                Tollgrave.Tollgrave_Percentage(*params)
        finally:
            Tollgrave.Quantara = Quantara
    return best_of(repeats, estimate)


def ledgers(base_unit, initial_balance, goal, max_loss, progression, limit, spins, sessions=10_000):
    """The live session's ledger (balance, peak, level, stake), played `sessions` times."""
    prog = progression + [2] * 1000
    wins = 0
    draw = iter(spins).__next__
    for _ in range(sessions):
        balance = round(initial_balance, 2)
        last_balance = balance
        bet_amount = round(9 * base_unit, 2)
        counter = -1
        while (balance < initial_balance + goal and balance - bet_amount >= initial_balance - max_loss
               and round(bet_amount / 9, 2) <= limit):
            balance = round(balance - bet_amount, 2)
            if draw() < 27:
                balance = round(balance + 12 * (bet_amount / 9), 2)
                if balance >= round(last_balance, 2):
                    last_balance = round(balance, 2)
                    counter = -1
                    bet_amount = round(9 * base_unit, 2)
            else:
                counter += 1
                prog_product = math.prod(prog[counter - i] for i in range(counter + 1))
                bet_amount = round(9 * base_unit * prog_product, 2)
        wins += balance >= initial_balance + goal
    return wins / sessions


def peak_in_fresh_process(kind, params, progression, limit):
    """Peak resident memory (MiB) of a process that imports tollgrave_odds alone, before and
    after one solve. Read from VmHWM, which a new program starts afresh (ru_maxrss would carry
    over the size of the process that started it)."""
    call = (f"simulator_odds(*{params!r})" if kind == "simulator"
            else f"session_odds(*{params!r}, {progression!r}, {limit!r})")
    code = ("import tollgrave_odds\n"
            "def peak():\n"
            "    with open('/proc/self/status') as f:\n"
            "        return next(int(l.split()[1]) for l in f if l.startswith('VmHWM:')) / 1024\n"
            f"before = peak(); tollgrave_odds.{call}; print(before, peak())")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    before, after = map(float, out.split())
    return before, after


# (kind, arguments): a live session whose flat stakes and tiny goal keep 6.8 million states in
# its first group (one strongly connected component), one with more groups, and the simulator.
LARGE_SOLVES = [
    ("session", (0.05, 1000, 0.01, 400, [1] * 3000, 100000)),
    ("session", (0.05, 1000, 0.2, 500, [1] * 3000, 100000)),
    ("simulator", (0.01, 1000, 500, 500)),
]


def bytes_per_state(kind, params):
    """(states, seconds, peak MiB gained, bytes per state) of one solve in a fresh process."""
    call = "simulator_odds" if kind == "simulator" else "session_odds"
    code = ("import time, tollgrave_odds\n"
            "def peak():\n"
            "    with open('/proc/self/status') as f:\n"
            "        return next(int(l.split()[1]) for l in f if l.startswith('VmHWM:')) * 1024\n"
            f"before = peak(); start = time.perf_counter()\n"
            f"odds = tollgrave_odds.{call}(*{params!r}, max_states=10 ** 9)\n"
            "print(odds.states, time.perf_counter() - start, peak() - before)")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    states, seconds, gained = out.split()
    return int(states), float(seconds), int(gained) / 2 ** 20, int(gained) / int(states)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=5, help="best of this many timings (default 5)")
    parser.add_argument("--seed", type=int, default=2024)
    parser.add_argument("--progression", default="2,3", help="the player's progression (default 2,3)")
    args = parser.parse_args()
    progression = [int(m) for m in args.progression.split(",") if m.strip()]
    limit = Spindrel.max_bets(*TABLE)[2]

    rng = random.Random(args.seed)
    pre_drawn = [rng.randint(0, 36) for _ in range(8_000_000)]

    print(f"simulator_odds against one Tollgrave_Percentage on a C-level spin source (best of {args.repeats})")
    print(f"{'parameters':>22} {'states':>9} {'exact ms':>9} {'estimate ms':>11} {'ratio':>7} "
          f"{'win %':>8} {'estimate %':>10} {'peak MiB':>9}")
    for params in PARAMETER_SETS:
        odds = tollgrave_odds.simulator_odds(*params)
        t_exact = best_of(args.repeats, lambda: tollgrave_odds.simulator_odds(*params))
        t_estimate = estimate_time(params, pre_drawn, args.repeats)
        Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=iter(pre_drawn).__next__)
        with contextlib.redirect_stdout(io.StringIO()):
            estimate = Tollgrave.Tollgrave_Percentage(*params)
        Tollgrave.Quantara = Quantara
        base, peak = peak_in_fresh_process("simulator", params, progression, limit)
        print(f"{str(params):>22} {odds.states:>9} {t_exact * 1e3:>9.3f} {t_estimate * 1e3:>11.3f} "
              f"{t_exact / t_estimate:>7.4f} {100 * odds.win:>8.3f} {estimate:>10.2f} {peak:>9.1f}")
    print(f"  peak MiB: a fresh process that imports tollgrave_odds alone and solves once "
          f"(before the solve: {base:.1f} MiB)")
    # Memory holds one group of states at a time: twenty times the states, about the same peak.
    many = (0.05, 1000, 500, 500)
    start = time.perf_counter()
    odds = tollgrave_odds.simulator_odds(*many)
    elapsed = time.perf_counter() - start
    _, peak = peak_in_fresh_process("simulator", many, progression, limit)
    print(f"  {many}: {odds.states} states in {elapsed * 1e3:.0f} ms, peak {peak:.1f} MiB")

    print(f"\nsession_odds, progression {progression}, limit per street {limit} ({' '.join(TABLE)}), "
          f"against 10,000 ledgers played in Python on the same spins")
    print(f"{'parameters':>22} {'states':>9} {'exact ms':>9} {'ledgers ms':>11} {'ratio':>7} "
          f"{'won %':>8} {'played %':>10} {'peak MiB':>9}")
    for params in PARAMETER_SETS:
        odds = tollgrave_odds.session_odds(*params, progression, limit)
        t_exact = best_of(args.repeats, lambda: tollgrave_odds.session_odds(*params, progression, limit))
        start = time.perf_counter()
        played = ledgers(*params, progression, limit, pre_drawn)
        t_ledgers = time.perf_counter() - start
        _, peak = peak_in_fresh_process("session", params, progression, limit)
        print(f"{str(params):>22} {odds.states:>9} {t_exact * 1e3:>9.3f} {t_ledgers * 1e3:>11.1f} "
              f"{t_exact / t_ledgers:>7.4f} {100 * odds.won:>8.3f} {100 * played:>10.2f} {peak:>9.1f}")

    print("\nbytes per state of large solves (peak resident memory a fresh process gains, over the states)")
    print(f"{'solve':>60} {'states':>11} {'s':>6} {'peak MiB':>9} {'B/state':>8}")
    for kind, params in LARGE_SOLVES:
        shown = repr(params).replace("[" + ", ".join(["1"] * 3000) + "]", "[1] * 3000")
        states, seconds, gained, per_state = bytes_per_state(kind, params)
        print(f"{kind + ' ' + shown:>60} {states:>11,} {seconds:>6.2f} {gained:>9.1f} {per_state:>8.1f}")


if __name__ == "__main__":
    main()
