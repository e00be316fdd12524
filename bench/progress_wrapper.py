"""Benchmark of the command line's run counter: Tollgrave_Percentage with the engine's own
Tollgrave_Simulator bound, against the same estimate with the counting wrapper of
refhost.jobs.progress bound around it for the call (as `plan` does while its work looks long).

Run from the repository root, with the modules installed (scripts/dev-install):

    DISPLAY= xvfb-run -a .venv/bin/python bench/progress_wrapper.py

Prints, per parameter set: the best time of one estimate (10,000 runs) each way, the cost of the
wrapper per run and in percent. Then the engine calls of `plan` on the main job's table, made as
`plan` makes them (counting only while the work looks long enough to be shown) against the same
calls with nothing counted. The two ways are timed in turns on the same seed, so both draw the
same spins. Figures only; nothing is asserted.
"""
import argparse
import contextlib
import io
import time

import Quantara
import Spindrel
import Tollgrave
import tollgrave_odds
from refhost.jobs import plan
from refhost.jobs.progress import Progress

# (base_unit, initial_balance, goal, max_loss): short sessions, the main job's, longer ones.
PARAMETER_SETS = [
    (5, 100, 20, 50),
    (1, 100, 20, 50),
    (0.2, 100, 20, 50),
    (1, 1000, 1000, 1000),
]
RUNS = tollgrave_odds.RUNS_PER_ESTIMATE


def estimate(params, counted):
    Quantara.reseed(7)
    with contextlib.redirect_stdout(io.StringIO()):
        if not counted:
            start = time.perf_counter()
            Tollgrave.Tollgrave_Percentage(*params)
            return time.perf_counter() - start
        # delay 0: the work never counts as too short to show, so the wrapper is always bound.
        with Progress(RUNS, "bench", stream=io.StringIO(), delay=0, every=3600) as progress:
            start = time.perf_counter()
            with progress.counting(Tollgrave, RUNS):
                Tollgrave.Tollgrave_Percentage(*params)
            elapsed = time.perf_counter() - start
        assert progress.done == RUNS
        return elapsed


class NotCounting(Progress):
    @contextlib.contextmanager
    def counting(self, engine, runs):
        yield
        self.advance(runs)


def plan_calls(params, progress_class):
    """The engine calls of `plan` for a balance, goal and loss limit on the Lightning table."""
    balance, goal, loss = params
    units = [u for u in Spindrel.get_base_units("Evolution", "Lightning", "EUR")
             if u <= goal and u <= balance and u <= loss]
    Quantara.reseed(7)
    start = time.perf_counter()
    with progress_class(RUNS * (1 + 2 * len(units)), "bench", stream=io.StringIO()) as progress:
        for unit in [1, *units]:
            plan._quietly(progress, RUNS, Tollgrave.Tollgrave_Percentage, unit, *params)
        plan._quietly(progress, RUNS * len(units), Tollgrave.Tollgrave_Optimal_Base_Unit,
                      "Evolution", "Lightning", "EUR", *params)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeats", type=int, default=7)
    args = parser.parse_args()
    print(f"{'parameters':<24} {'own':>10} {'counted':>10} {'per run':>9} {'cost':>7}")
    for params in PARAMETER_SETS:
        best = {False: float("inf"), True: float("inf")}
        for _ in range(args.repeats):
            for counted in (False, True):
                best[counted] = min(best[counted], estimate(params, counted))
        extra = best[True] - best[False]
        print(f"{str(params):<24} {best[False] * 1000:>8.1f}ms {best[True] * 1000:>8.1f}ms "
              f"{extra / RUNS * 1e6:>7.2f}us {extra / best[False]:>+7.1%}")
    print()
    print(f"{'plan (balance, goal, loss)':<28} {'uncounted':>10} {'as plan':>10} {'cost':>7}")
    for params in [(100, 20, 50), (500, 500, 500)]:
        best = {NotCounting: float("inf"), Progress: float("inf")}
        for _ in range(args.repeats):
            for way in best:
                best[way] = min(best[way], plan_calls(params, way))
        print(f"{str(params):<28} {best[NotCounting]:>9.2f}s {best[Progress]:>9.2f}s "
              f"{best[Progress] / best[NotCounting] - 1:>+7.1%}")


if __name__ == "__main__":
    main()
