"""Random spins of the reference host's wheel."""
import functools
import os
import random

_rng = random.Random(os.environ.get("TOLLGRAVE_SEED"))

# A pocket 0 to 36, drawn as random.randint(0, 36) draws it: six random bits,
# again until they are below 37. Built from C-level callables, so that a spin
# costs no Python frame: the same numbers, and the generator left in the same
# state, as _rng.randint(0, 36).
spin_wheel = filter((37).__gt__, iter(functools.partial(_rng.getrandbits, 6), None)).__next__


def reseed(seed=None):
    """Start the spins afresh; the seed is used as text, as the environment gives it."""
    _rng.seed(None if seed is None else str(seed))
