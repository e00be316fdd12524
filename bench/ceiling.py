"""Benchmark of the ceiling (tollgrave_odds.ceiling_odds) against the number of balances.

Run from the repository root, with the modules installed (scripts/dev-install):

    .venv/bin/python bench/ceiling.py [--largest 1000000]

Prints, for 10^3 to 10^6 cent balances (goal + loss, in the default plan's proportion of 2 to 5,
the limit 1,000 per street), the ceiling's wall time over every whole cent and over the Lightning
table's chips, each with its growth factor from the size before (10 times the balances), then the
default plan's time and the peak resident memory of a fresh process that solves the largest size.
Figures only; nothing is asserted.
"""
import argparse
import os
import subprocess
import sys
import time

import tollgrave_odds

LIGHTNING_CHIPS = [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000]
LIMIT = 1000


def plan(balances):
    """(initial_balance, goal, max_loss) with goal + loss = `balances` cents, goal : loss = 2 : 5."""
    goal_cents = round(balances * 2 / 7)
    loss = (balances - goal_cents) / 100
    return loss + 50, goal_cents / 100, loss


def timed(balances, chips, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        r = tollgrave_odds.ceiling_odds(*plan(balances), LIMIT, chips=chips, max_states=balances)
        best = min(best, time.perf_counter() - start)
    return best, r


HWM = ("print(next(int(line.split()[1]) for line in open('/proc/self/status') "
       "if line.startswith('VmHWM')))")


def peak_rss_mib(balances):
    """The peak resident memory (VmHWM, which a new program starts afresh, unlike ru_maxrss) of a
    fresh process that solves `balances` balances, and its growth a balance over a bare import."""
    solve = ("import sys, tollgrave_odds; sys.path.insert(0, 'bench'); from ceiling import plan; "
             f"tollgrave_odds.ceiling_odds(*plan({balances}), {LIMIT}, max_states={balances}); " + HWM)
    bare = "import tollgrave_odds; " + HWM
    kib = [int(subprocess.check_output([sys.executable, "-c", c], text=True)) for c in (solve, bare)]
    return kib[0] / 1024, (kib[0] - kib[1]) * 1024 / balances


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--largest", type=int, default=1_000_000, help="the largest number of balances")
    largest = ap.parse_args().largest
    sizes = [10 ** k for k in range(3, 10) if 10 ** k <= largest]
    print(f"cores usable: {len(os.sched_getaffinity(0))}, limit per street {LIMIT}")
    print(f"{'balances':>10}  {'every cent':>11} {'growth':>7} {'chance':>9}   "
          f"{'chips':>11} {'growth':>7} {'chance':>9}")
    before = {}
    for n in sizes:
        line = f"{n:>10,}"
        for key, chips in (("cents", None), ("chips", LIGHTNING_CHIPS)):
            seconds, r = timed(n, chips, 3 if n <= 100_000 else 1)
            growth = f"{seconds / before[key]:6.1f}x" if key in before else " " * 7
            before[key] = seconds
            line += f"  {seconds * 1000:9.1f} ms {growth} {100 * r.chance:8.4f}%"
        print(line)
    seconds, r = min((timed(7000, None, 1) for _ in range(5)), key=lambda t: t[0])
    print(f"default plan (100, goal 20, loss 50, limit {LIMIT}): {seconds * 1000:.1f} ms, "
          f"{100 * r.chance:.4f}%, {len(r.policy)} breakpoints in its policy")
    peak, per_balance = peak_rss_mib(sizes[-1])
    print(f"peak resident memory solving {sizes[-1]:,} balances: {peak:.0f} MiB "
          f"({per_balance:.0f} bytes a balance over the bare import)")


if __name__ == "__main__":
    main()
