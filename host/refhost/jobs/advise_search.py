"""Running the advisor's solves within its budgets: a deadline on the wall clock, one budget of
states shared by all threads, and a record of every plan of the grid: solved, past the cap, or
not solved in time.

The states: with T threads each solve may hold a T-th of --max-states, so that all of them
together never hold more than one solve at the cap; a solve that reaches its share is tried again
after the others, alone, with the whole cap.

The deadline: no solve starts after it, and the solves still running when it comes are stopped by
their cancel flag; what they were solving is listed as not solved."""
import threading
import time
from dataclasses import dataclass

import tollgrave_odds

from . import no_odds, outcomes
from .plan_choice import frontier
from .progress import Progress

# Solves timed first, to say how long the search will take; solves longer than LONG_SOLVE seconds
# run side by side on the threads (a shorter one keeps the interpreter lock: letting go would cost
# more than it).
SAMPLE = 24
SAMPLE_SECONDS = 2.0
LONG_SOLVE = 0.005
# How often the deadline and the caller's cancel flag are looked at.
POLL = 0.02


@dataclass(frozen=True, slots=True)
class Solved:
    """What the search weighs of one plan, from its exact odds. The odds (a SessionOdds, for the
    plan in money) are kept only while no other plan beats this one on both chance and expected
    loss: the plans off the frontier cost a few numbers each."""
    base_unit: object
    progression: list
    goal: object
    max_loss: object
    won: float
    expected_loss: float
    seconds: float
    playable: bool
    odds: object = None

    def outcome(self, place):
        r = self.odds
        return outcomes.from_distribution(place, self.base_unit, self.progression, self.goal,
                                          self.max_loss, (r.won, r.lost, r.table_limit, r.tied),
                                          r.expected_bets, r.final_balances)

    def lean(self):
        return Solved(self.base_unit, self.progression, self.goal, self.max_loss, self.won,
                      self.expected_loss, self.seconds, self.playable)


def solve_cell(odds, place, cell, max_states, cancel=None):
    """A Solved plan, or the one-line reason it has none (a no_odds.PastTheCap when it is past
    `max_states`); None when `cancel` stopped it."""
    prog, unit, goal, loss = cell
    try:
        r = odds.session_odds(unit, place.balance, goal, loss, list(prog), place.street_limit,
                              max_states=max_states, **cancel_of(odds, "session_odds", cancel))
    except ValueError as e:
        return no_odds.reason(e)
    except tollgrave_odds.SolveCancelled:
        return None
    return Solved(unit, prog, goal, loss, r.won, place.balance - r.expected_balance,
                  (r.expected_bets + 1) * place.round_seconds, r.expected_bets > 0, r)


def cancel_of(odds, name, flag):
    """The keyword that hands `flag` to the solver `name` (every solver takes one)."""
    return {} if flag is None else {"cancel": flag}


def allowed(o, job):
    """The player's constraints: a largest loss limit, a largest expected loss, a longest time."""
    return (o.playable
            and (getattr(job, "max_loss_limit", None) is None or o.max_loss <= job.max_loss_limit)
            and (getattr(job, "max_expected_loss", None) is None
                 or o.expected_loss <= job.max_expected_loss)
            and (getattr(job, "max_hours", None) is None or o.seconds <= job.max_hours * 3600))


def best_of(plans):
    """The best plan by chance of winning, ties to the smaller expected loss; None for none."""
    playable = [p for p in plans if p.playable]
    return max(playable, key=lambda p: (p.won, -p.expected_loss), default=None)


class _Front:
    """The allowed plans found so far that no other plan of their own goal and loss limit beats
    strictly on both counts, with their odds (each pair's frontier, and so the grid's too); a
    plan that falls off its pair's lets go of them."""

    def __init__(self):
        self.pairs = {}         # (goal, max_loss): indexes into the search's list of plans

    def add(self, plans, i):
        p = plans[i]
        held = self.pairs.setdefault((p.goal, p.max_loss), [])
        if any(_beats(plans[j], p) for j in held):
            plans[i] = p.lean()
            return
        kept = []
        for j in held:
            if _beats(p, plans[j]):
                plans[j] = plans[j].lean()
            else:
                kept.append(j)
        kept.append(i)
        held[:] = kept


def _beats(q, p):
    return (q.expected_loss <= p.expected_loss and q.won >= p.won
            and (q.expected_loss, q.won) != (p.expected_loss, p.won))


@dataclass
class Search:
    seconds: float
    threads: int
    plans: list         # the Solved ones (those off the frontier without their odds)
    allowed: list       # those within the constraints
    best: object        # a Solved with its odds, or None
    frontier: list      # Solved with their odds, by expected loss
    past_cap: list      # the cells past the whole cap
    unsolved: list      # the cells not solved in time
    no_odds: int        # cells without exact odds, for another reason
    never: int          # plans that never bet
    estimate: float     # seconds the whole grid would take, from the first solves

    @property
    def solved(self):
        return len(self.plans) + self.no_odds

    @property
    def cut_short(self):
        return bool(self.unsolved)


class _Unshown:
    """Progress nobody is shown (the web host's searches)."""
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def advance(self, n=1):
        pass


def search(odds, place, grid, job, *, threads, deadline, cancel=None, progress=False,
           announce=None):
    """Every plan of `grid` solved within `deadline` (time.monotonic()) and job.max_states held
    by all threads together; `cancel` (a threading.Event) stops it early as the deadline does.
    `announce(estimate_seconds, threads)` is called once the first solves say how long it takes."""
    started = time.monotonic()
    stop, finished = threading.Event(), threading.Event()

    def watch():
        # One flag for the solves: set at the deadline, or when the caller cancels.
        while not finished.wait(POLL):
            if time.monotonic() >= deadline or (cancel is not None and cancel.is_set()):
                stop.set()
                return
    if time.monotonic() >= deadline:
        stop.set()
    watcher = threading.Thread(target=watch, name="advise deadline", daemon=True)
    watcher.start()
    try:
        return _search(odds, place, grid, job, threads, stop, started, progress, announce)
    finally:
        finished.set()
        watcher.join()


def _search(odds, place, grid, job, threads, stop, started, progress, announce):
    size = grid.size
    cap = job.max_states
    plans, past_cap, unsolved, retries = [], [], [], []
    counts = {"no_odds": 0, "never": 0}
    front = _Front()
    lock = threading.Lock()

    def record(cell, r, share):
        with lock:
            if r is None:
                unsolved.append(cell)
            elif no_odds.past_the_cap(r):
                (retries if share < cap else past_cap).append(cell)
            elif isinstance(r, str):
                counts["no_odds"] += 1
            else:
                counts["never"] += not r.playable
                plans.append(r)
                if allowed(r, job):
                    front.add(plans, len(plans) - 1)
                else:
                    plans[-1] = r.lean()

    with (Progress(size, "advise", unit="solves") if progress else _Unshown()) as shown:
        # The first solves, spread over the grid, say how long a solve takes.
        step = max(1, size // SAMPLE)
        sampled = list(range(0, size, step))[:SAMPLE]
        first_share = cap // threads if threads > 1 else cap
        t0 = time.monotonic()
        done_sample = 0
        for i in sampled:
            if stop.is_set():
                break
            cell = grid.cell(i)
            record(cell, solve_cell(odds, place, cell, first_share, stop), first_share)
            shown.advance()
            done_sample += 1
            if time.monotonic() - t0 > SAMPLE_SECONDS:
                break
        per_solve = (time.monotonic() - t0) / max(1, done_sample)
        side_by_side = threads if per_solve > LONG_SOLVE else 1
        estimate = per_solve * size / side_by_side
        if announce is not None:
            announce(estimate, side_by_side)
        share = cap // side_by_side
        skip = set(sampled[:done_sample])
        rest = (i for i in range(size) if i not in skip)
        taken = threading.Lock()

        def next_cell():
            with taken:
                if stop.is_set():
                    return None
                i = next(rest, None)
                return None if i is None else grid.cell(i)

        def work():
            while (cell := next_cell()) is not None:
                record(cell, solve_cell(odds, place, cell, share, stop), share)
                shown.advance()

        if side_by_side == 1:
            work()
        else:
            workers = [threading.Thread(target=work, name=f"advise solve {n}", daemon=True)
                       for n in range(side_by_side)]
            for w in workers:
                w.start()
            for w in workers:
                w.join()
        # What reached its share, once more with the whole cap, one at a time (counted in the
        # progress when first tried).
        while retries and not stop.is_set():
            cell = retries.pop()
            record(cell, solve_cell(odds, place, cell, cap, stop), cap)
    unsolved.extend(retries)
    unsolved.extend(grid.cell(i) for i in rest)
    seconds = time.monotonic() - started
    within = [p for p in plans if allowed(p, job)]
    on_front = frontier(within)
    best = best_of(within)
    return Search(seconds, side_by_side, plans, within, best, on_front, past_cap, unsolved,
                  counts["no_odds"], counts["never"], estimate)


def bounded(solve, deadline, cancel=None):
    """solve(flag) on a thread of its own, waited for until `deadline`; the flag is set then (or
    when `cancel` is), and None is returned for a solve that had not ended. What the solve
    raises is raised here, but for what a set flag made it raise."""
    flag = threading.Event()
    out = []

    def run():
        try:
            out.append((True, solve(flag)))
        except BaseException as e:  # noqa: BLE001 - handed to the caller's thread
            out.append((False, e))
    worker = threading.Thread(target=run, daemon=True, name="bounded solve")
    worker.start()
    while worker.is_alive():
        left = deadline - time.monotonic()
        if left <= 0 or (cancel is not None and cancel.is_set()):
            flag.set()
            # A solve that checks its flag ends within a moment; one that does not is left to
            # end on its own, and this thread may wait for it later (join_left).
            worker.join(0.5)
            if worker.is_alive():
                _left_running().append(worker)
            break
        worker.join(min(left, POLL))
    if not out:
        return None
    ok, found = out[0]
    if ok:
        return found
    if flag.is_set():
        return None
    raise found


_left = threading.local()


def _left_running():
    if not hasattr(_left, "threads"):
        _left.threads = []
    return _left.threads


def join_left():
    """Waits for the solves this thread's bounded() calls left running, so that a pool of such
    threads never has more solves going than threads."""
    threads = _left_running()
    while threads:
        threads.pop().join()


class WithCancel:
    """The odds module, with a cancel flag handed to each of its exact solves, for code that
    takes the module and knows nothing of flags."""

    def __init__(self, odds, flag):
        self._odds, self._flag = odds, flag

    def __getattr__(self, name):
        return getattr(self._odds, name)

    def session_odds(self, *args, **kwargs):
        return self._odds.session_odds(*args, **kwargs,
                                       **cancel_of(self._odds, "session_odds", self._flag))

    def simulator_odds(self, *args, **kwargs):
        return self._odds.simulator_odds(*args, **kwargs,
                                         **cancel_of(self._odds, "simulator_odds", self._flag))
