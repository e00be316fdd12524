"""Random spins of the reference host's wheel."""
import os
import random

_rng = random.Random(os.environ.get("TOLLGRAVE_SEED"))


def spin_wheel():
    return _rng.randint(0, 36)
