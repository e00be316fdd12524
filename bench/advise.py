"""Benchmark of the plan advisor: the default search, the exact search against a Monte Carlo
search of the same grid, and the ceiling.

Run from the repository root, with the modules installed (scripts/dev-install):

    DISPLAY= xvfb-run -a .venv/bin/python bench/advise.py [--mc-cells N]

Prints:
  * the default `python -m refhost advise` for the default settings, run as a user runs it, on
    two cores (taskset, --threads 2): the wall time of the whole command and the search's own;
  * the exact search of the default grid (advise.solve_cell, one thread) against a Monte Carlo
    search of the same grid, 10,000
    of the player's ledgers per cell (refhost.jobs.past_the_wall.simulate, numpy): both times and
    their ratio (the Monte Carlo over --mc-cells cells spread over the grid, scaled to the whole
    when fewer than all are asked for);
  * the ceiling for the default settings: the best of 20 solves, and its chance and first bet;
  * the peak memory of `advise` on 8 long solves (0.1 to 4.2 million states each) at 1 thread and
    at 4: the threads share one --max-states budget, so 4 hold no more than one at the cap;
  * `advise --max-seconds 3` on a heavy grid (balance 3,000, goal 600, loss limit 1,500, base
    unit 0.2), all threads: the wall time of the whole command, and what it solved and did not.
Figures only; nothing is asserted.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import types

import tollgrave_odds
from refhost.jobs import advise, advise_search, outcomes, past_the_wall
from refhost.table import catalog

DEFAULTS = dict(casino="Evolution", table="Lightning", balance=100, goal=20, loss=50,
                base_unit=1, progression=[2, 3])


def timed_advise(args, what, prefix=()):
    """advise --json with `args` in a runtime folder of its own: its document and wall time."""
    runtime = tempfile.mkdtemp(prefix="bench-advise-")
    command = [*prefix, sys.executable, "-m", "refhost", "advise", "--json", *args,
               "--runtime", runtime]
    started = time.perf_counter()
    run = subprocess.run(command, capture_output=True, text=True, timeout=600)
    wall = time.perf_counter() - started
    shutil.rmtree(runtime, ignore_errors=True)
    if run.returncode != 0:
        print(run.stderr, file=sys.stderr)
        raise SystemExit(f"the {what} advise failed")
    return json.loads(run.stdout), wall


def default_advise():
    doc, wall = timed_advise(["--threads", "2"], "default",
                             ["taskset", "-c", "0,1"] if shutil.which("taskset") else ())
    print(f"default advise, 2 cores: {doc['solves']:,} exact solves on {doc['threads']} "
          f"thread(s), the search {doc['seconds']:.2f} s, "
          f"the whole command {wall:.2f} s (start-up, ceiling and chart included)")
    print(f"  best plan: base unit {doc['best']['base_unit']}, progression {doc['best']['progression']}, "
          f"loss limit {doc['best']['max_loss']}: {100 * doc['best']['won']:.2f}%; "
          f"ceiling {100 * doc['ceiling']['chance']:.2f}%")


def exact_against_monte_carlo(mc_cells):
    job = types.SimpleNamespace(**DEFAULTS, units=None, unit_range=None, goals=None, losses=None,
                                progressions=None, family=None)
    grid = advise.grid(job)
    cells = list(grid.cells())      # the default grid is small
    spec = catalog.spec_for(job.casino, job.table)
    place = outcomes.Setting(balance=job.balance, street_limit=spec.street_limit,
                             round_seconds=spec.betting_window + spec.spin_time)

    started = time.perf_counter()
    for cell in cells:
        advise_search.solve_cell(tollgrave_odds, place, cell, 4_000_000)
    exact = time.perf_counter() - started

    step = max(1, len(cells) // mc_cells)
    sample = cells[::step][:mc_cells]
    started = time.perf_counter()
    for i, (prog, unit, goal, loss) in enumerate(sample):
        past_the_wall.simulate(place, unit, prog, goal, loss, runs=10_000, seed=i)
    mc = (time.perf_counter() - started) * len(cells) / len(sample)
    scaled = "" if len(sample) == len(cells) else f" ({len(sample):,} cells timed, scaled)"
    print(f"search of the default grid, {len(cells):,} cells, one thread: exact {exact:.2f} s, "
          f"Monte Carlo of 10,000 ledgers a cell {mc:.1f} s{scaled}: ratio 1/{mc / exact:,.0f}")


def ceiling():
    times = []
    for _ in range(20):
        started = time.perf_counter()
        r = tollgrave_odds.ceiling_odds(100, 20, 50, 1000)
        times.append(time.perf_counter() - started)
    print(f"ceiling for balance 100, goal 20, loss limit 50, limit 1,000 per street: "
          f"{100 * r.chance:.2f}%, first bet {r.first_bet_per_street:.2f} per street, "
          f"{r.states:,} balances, best of 20 in {1000 * min(times):.1f} ms "
          f"(median {1000 * sorted(times)[10]:.1f} ms)")


def heavy_within_max_seconds():
    doc, wall = timed_advise(["--max-seconds", "3", "--balance", "3000", "--goal", "600",
                              "--loss", "1500", "--base-unit", "0.2"], "heavy")
    print(f"advise --max-seconds 3 on a heavy grid of {doc['grid']['size']:,} plans: the whole "
          f"command {wall:.2f} s (start-up included), the search {doc['seconds']:.2f} s on "
          f"{doc['threads']} thread(s); {doc['solves']:,} solved, {doc['past_cap']:,} past the "
          f"cap, {len(doc['unsolved']):,} not solved in time (estimate for all: "
          f"{doc['estimate_seconds']:.1f} s)")


def peak_memory(threads):
    runtime = tempfile.mkdtemp(prefix="bench-advise-")
    command = [sys.executable, "-m", "refhost", "advise", "--json", "--threads", str(threads),
               "--balance", "3000", "--goal", "600", "--loss", "1500", "--base-unit", "0.2",
               "--units", "0.2,0.5", "--losses", "1500", "--progressions", "2,3;3;1;2",
               "--max-states", "5000000", "--runtime", runtime]
    with tempfile.TemporaryFile() as out:
        started = time.perf_counter()
        proc = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - started
        out.seek(0)
        doc = json.loads(out.read()) if status == 0 else None
    proc.returncode = status
    shutil.rmtree(runtime, ignore_errors=True)
    if doc is None:
        raise SystemExit("the advise of long solves failed")
    print(f"advise of 8 long solves, --threads {threads}, --max-states 5,000,000: peak "
          f"{usage.ru_maxrss / 1024:,.0f} MB, {wall:.2f} s, {doc['threads']} thread(s) used, "
          f"{doc['solves']} solved, {doc['past_cap']} past the cap")


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--mc-cells", type=int, default=0,
                   help="cells of the Monte Carlo search timed, spread over the grid and scaled "
                        "to the whole (default: 0, all)")
    opts = p.parse_args()
    print(f"{os.cpu_count()} cores on this machine")
    default_advise()
    exact_against_monte_carlo(opts.mc_cells or 10**9)
    ceiling()
    for threads in (1, min(4, advise.cpus())):
        peak_memory(threads)
    heavy_within_max_seconds()


if __name__ == "__main__":
    main()
