"""Helpers of the screen tests: waiting for the page to show what its table holds."""
import time


def shown(reader, condition, seconds=5.0):
    """The first observation for which condition holds; fails after seconds."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        last = reader.observe()
        if condition(last):
            return last
        time.sleep(0.02)
    raise AssertionError(f"the page never showed it; last read {last}")


def move_to(clock, page, phase):
    """Moves the page's clock on until its table is in phase."""
    for _ in range(100):
        if page.table.phase() == phase:
            return
        clock.sleep(0.25)
    raise AssertionError(f"the table never reached {phase}")
