"""The clock that the table and the session share.

The engine calls ``time.time()`` and ``time.sleep()`` through its module attribute ``time``, so a
host hands a session either clock by setting ``Tollgrave.time = clock``; the table waits on the
same object, and so both see one timeline.
"""
import time as _time


class RealClock:
    """Wall-clock time; sleeping really blocks."""

    def time(self):
        return _time.time()

    def sleep(self, seconds):
        _time.sleep(seconds)

    def wait_until(self, moment):
        # time.sleep may wake a hair early on some systems; loop until the moment has come.
        while True:
            left = moment - _time.time()
            if left <= 0:
                return
            _time.sleep(left)


class VirtualClock:
    """Simulated time: sleeping moves the clock forward at once, so hours of play take
    milliseconds."""

    def __init__(self, start=1_767_225_600.0):
        self._now = float(start)
        self.slept = 0.0

    def time(self):
        return self._now

    def sleep(self, seconds):
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        self._now += seconds
        self.slept += seconds

    def wait_until(self, moment):
        # Set, not add: now + (moment - now) need not land exactly on moment in floats.
        if moment > self._now:
            self.slept += moment - self._now
            self._now = float(moment)


def wait_until(clock, moment):
    """Block on ``clock`` until ``moment``; works for any object with time() and sleep()."""
    waiter = getattr(clock, "wait_until", None)
    if waiter is not None:
        waiter(moment)
        return
    for _ in range(1000):
        left = moment - clock.time()
        if left <= 0:
            return
        clock.sleep(left)
