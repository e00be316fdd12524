"""The clock of a web session, which a stop request or the server's shutdown interrupts.

The engine catches nothing and its waits run on a worker thread that no signal reaches, so a
session is stopped from the host's side: once stopped, every call of the session's clock raises
SessionCancelled, and the engine unwinds from whichever host call it was in, saving nothing.
Waits on the wall clock wake at once when the session is stopped.
"""


class SessionCancelled(Exception):
    """The session was stopped (a stop request, or the server shutting down)."""


class StoppableClock:
    def __init__(self, inner, stopped, real_time):
        self._inner = inner          # RealClock or VirtualClock
        self._stopped = stopped      # threading.Event
        self._real = real_time

    def check(self):
        if self._stopped.is_set():
            raise SessionCancelled("the session was stopped")

    def time(self):
        self.check()
        return self._inner.time()

    def sleep(self, seconds):
        self.check()
        if not self._real:
            self._inner.sleep(seconds)
            return
        if seconds < 0:
            raise ValueError("sleep length must be non-negative")
        if self._stopped.wait(seconds):
            self.check()

    def wait_until(self, moment):
        self.check()
        if not self._real:
            self._inner.wait_until(moment)
            return
        while (left := moment - self._inner.time()) > 0:
            if self._stopped.wait(left):
                self.check()
