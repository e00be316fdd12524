"""The advisor's grid of plans (base units x goals x loss limits x progressions), counted before
anything of it is built: a grid past MAX_PLANS is refused in one line that says what to narrow,
in the time and memory of a few multiplications. A grid within it is walked one plan at a time;
nothing holds all its plans at once.

Base units of a range are the amounts the table's chips make exactly. Past the largest amount
the chips cannot make (the chips' Frobenius number) every multiple of the chips' common divisor
is made, so a range of any width is counted by arithmetic and a small table of the amounts below
it."""
import itertools
from dataclasses import dataclass
from functools import lru_cache
from math import gcd

from ..job import Refused
from ..table import catalog as tables
from ..table.chips import can_lay
from ..table.money import from_cents, to_cents

# Plans a search may hold: each holds a few hundred bytes while it runs, so this many stay within
# a few tens of MB, and the default time limit reaches a good share of them.
MAX_PLANS = 100_000
# The longest progression a family makes: past a few dozen losses the stake is past any table's
# limit, and the plans' lists would cost memory for nothing.
MAX_FAMILY_LENGTH = 64
# The default grid: loss limits from a fifth of the player's to the player's own, the player's
# goal, and progressions of up to FAMILY_LENGTH multipliers of 1 to FAMILY_TOP.
LOSS_STEPS = (0.2, 0.4, 0.6, 0.8, 1.0)
FAMILY_LENGTH = 2
FAMILY_TOP = 4


class GridTooLarge(Refused):
    """The grid holds more plans than a search may; one line that says what to narrow."""


def whole(cents):
    """An amount of cents as the host's form would hand it over: an int when it is whole."""
    return cents // 100 if cents % 100 == 0 else from_cents(cents)


@lru_cache(maxsize=64)
def _made_by(chips):
    """(step, below, made): every amount in cents that the chips make is a multiple of `step`;
    from `below` steps on, every multiple is made; `made` holds those below it."""
    cents = sorted({to_cents(c) for c in chips if to_cents(c) > 0})
    step = 0
    for c in cents:
        step = gcd(step, c)
    coins = [c // step for c in cents]
    smallest = coins[0]
    # Unbounded change-making in steps, until `smallest` amounts in a row are made: from there
    # each further amount is one of them plus some of the smallest chip.
    made, run, n = [True], 0, 0
    while run < smallest:
        n += 1
        ok = any(c <= n and made[n - c] for c in coins)
        made.append(ok)
        run = run + 1 if ok else 0
    below = n - smallest + 1
    return step, below, tuple(made[:below])


def _is_made(chips, cents):
    step, below, made = _made_by(chips)
    if cents <= 0 or cents % step:
        return False
    n = cents // step
    return n >= below or made[n]


def units_count(chips, low, high):
    """How many amounts from low to high cents the chips make, by arithmetic."""
    step, below, made = _made_by(chips)
    low = max(1, low)
    if high < low:
        return 0
    first, last = -(-low // step), high // step
    if last < first:
        return 0
    small = sum(1 for n in range(first, min(last, below - 1) + 1) if made[n])
    return small + max(0, last - max(first, below) + 1)


def units_of(chips, low, high):
    """The amounts from low to high cents the chips make, as the host's form hands them over."""
    step, _, _ = _made_by(chips)
    first = -(-max(1, low) // step)
    return [whole(n * step) for n in range(first, high // step + 1) if _is_made(chips, n * step)]


@dataclass(frozen=True)
class Family:
    """Every progression of at most `length` multipliers, each from 1 to `top`, shortest first,
    as a sequence: the i-th is made when asked for."""
    length: int
    top: int

    def counted(self, limit):
        """The number of progressions, or limit + 1 once it is past `limit`."""
        total, layer = 0, 1
        for _ in range(self.length + 1):
            total += layer
            if total > limit:
                return limit + 1
            layer *= self.top
        return total

    def __len__(self):
        return self.counted(MAX_PLANS)

    def __getitem__(self, i):
        layer, n = 1, 0
        while i >= layer:
            i -= layer
            layer *= self.top
            n += 1
        digits = []
        for _ in range(n):
            i, d = divmod(i, self.top)
            digits.append(d + 1)
        return digits[::-1]

    def __contains__(self, progression):
        return len(progression) <= self.length and all(1 <= v <= self.top for v in progression)

    def __iter__(self):
        multipliers = range(1, self.top + 1)
        for n in range(self.length + 1):
            for p in itertools.product(multipliers, repeat=n):
                yield list(p)


class Progressions:
    """The progressions of the grid: the player's first when the others lack it, then a list or
    a family."""

    def __init__(self, given, player):
        self.given = given
        self.extra = [] if player in given else [player]

    def __len__(self):
        return len(self.extra) + len(self.given)

    def __getitem__(self, i):
        return self.extra[i] if i < len(self.extra) else self.given[i - len(self.extra)]

    def __iter__(self):
        yield from self.extra
        yield from self.given

    def as_json(self):
        if isinstance(self.given, Family):
            return {"extra": self.extra, "family": {"length": self.given.length,
                                                    "top": self.given.top}}
        return list(self)


@dataclass
class Grid:
    units: list
    goals: list
    losses: list
    progressions: Progressions

    @property
    def size(self):
        return len(self.units) * len(self.goals) * len(self.losses) * len(self.progressions)

    def cell(self, i):
        """The i-th plan, in the order of cells(): (progression, unit, goal, loss)."""
        i, loss = divmod(i, len(self.losses))
        i, goal = divmod(i, len(self.goals))
        p, unit = divmod(i, len(self.units))
        return self.progressions[p], self.units[unit], self.goals[goal], self.losses[loss]

    def cells(self):
        return itertools.product(self.progressions, self.units, self.goals, self.losses)

    def words(self):
        return _words(len(self.units), len(self.goals), len(self.losses), len(self.progressions))

    def as_json(self):
        return {"units": self.units, "goals": self.goals, "losses": self.losses,
                "progressions": self.progressions.as_json(), "size": self.size}


def _count_words(n, one, many):
    return f"{n:,} {one if n == 1 else many}"


def _words(units, goals, losses, progressions, past=False):
    shown = [_count_words(units, "base unit", "base units"), _count_words(goals, "goal", "goals"),
             _count_words(losses, "loss limit", "loss limits"),
             f"{progressions:,} progressions" if not past
             else f"more than {progressions - 1:,} progressions"]
    return " x ".join(shown)


def grid(job, limit=MAX_PLANS):
    """The job's grid, counted first: GridTooLarge when it holds more than `limit` plans."""
    spec = tables.spec_for(job.casino, job.table)
    if job.units is not None:
        bad = [u for u in job.units if not can_lay(spec.chips, u)]
        if bad:
            raise Refused(f"--units {bad[0]} cannot be laid with the chips of {job.casino} "
                          f"{job.table} ({', '.join(map(str, spec.chips))})")
        units, n_units, unit_range = sorted(set(job.units)), len(set(job.units)), None
    else:
        low, high = job.unit_range or (min(spec.base_units), max(spec.base_units))
        unit_range = (to_cents(low), to_cents(high))
        n_units = units_count(tuple(spec.chips), *unit_range)
        if not n_units:
            raise Refused(f"--unit-range {low}:{high} holds no amount the chips of {job.casino} "
                          f"{job.table} make")
        units = None
    goals = sorted(set(job.goals or [job.goal]))
    losses = sorted(set(job.losses or {whole(to_cents(job.loss * s)) for s in LOSS_STEPS} - {0}))
    for loss in losses:
        if loss > job.balance:
            raise Refused(f"--losses {loss} is more than the balance {job.balance}")
    if job.progressions is not None:
        given = job.progressions
        n_progressions = len(given)
    else:
        length, top = job.family or (FAMILY_LENGTH, FAMILY_TOP)
        if length > MAX_FAMILY_LENGTH:
            raise GridTooLarge(f"--family {length}:{top} makes progressions of up to {length:,} "
                               f"multipliers, more than {MAX_FAMILY_LENGTH}; narrow --family")
        given = Family(length, top)
        n_progressions = given.counted(limit)
    n_progressions += 0 if job.progression in given else 1
    size = n_units * len(goals) * len(losses) * n_progressions
    if size > limit:
        past = n_progressions > limit
        which = [name for name, n in (("--units" if job.units is not None else "--unit-range",
                                       n_units), ("--goals", len(goals)),
                                      ("--losses", len(losses)),
                                      ("--progressions" if job.progressions is not None
                                       else "--family", n_progressions)) if n > 1]
        count = f"more than {limit:,}" if past else f"{size:,}"
        narrow = ", ".join(which[:-1]) + " or " + which[-1] if len(which) > 1 else which[0]
        raise GridTooLarge(f"the grid holds {count} plans "
                           f"({_words(n_units, len(goals), len(losses), n_progressions, past)}), "
                           f"more than the {limit:,} a search takes; narrow {narrow}")
    if units is None:
        units = units_of(tuple(spec.chips), *unit_range)
    return Grid(units, goals, losses, Progressions(given, job.progression))
