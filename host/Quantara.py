"""Random spins of the reference host's wheel."""
import os
import random

_rng = random.Random(os.environ.get("TOLLGRAVE_SEED"))


def spin_wheel():
    return _rng.randint(0, 36)


def reseed(seed=None):
    """Start the spins afresh; the seed is used as text, as the environment gives it."""
    _rng.seed(None if seed is None else str(seed))
