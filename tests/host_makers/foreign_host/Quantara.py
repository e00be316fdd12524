"""Another maker's wheel."""
import random


def spin_wheel() -> int:
    return random.randint(0, 36)
