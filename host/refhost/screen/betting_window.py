"""The betting window of a table on the screen: long enough for the mouse to lay a stake, and the
wheel's spin the same share of a round as on the simulated table."""
import math
from dataclasses import replace

MIN_ROUND_SECONDS = 5.0
# The simulated table's window: a stake of six chips a street is 54 clicks, each paced 0.1 s by
# the engine and shown on the page some 30 ms later, about 7 s in all.
DEFAULT_ROUND_SECONDS = 15.0


def screen_spec(spec, round_seconds):
    """The table's rules with a betting window of round_seconds; the wheel spins for the same
    share of a round as on the simulated table, so a seed joins its first round at the same
    point of it."""
    if not (math.isfinite(round_seconds) and round_seconds >= MIN_ROUND_SECONDS):
        raise ValueError(f"a betting window is at least {MIN_ROUND_SECONDS:g} s, "
                         f"not {round_seconds!r}")
    return replace(spec, betting_window=float(round_seconds),
                   spin_time=round_seconds * spec.spin_time / spec.betting_window)
