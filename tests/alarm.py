"""A signal handler's exception in the middle of a long call, as a Ctrl-C reaches it: the call
must give way to it and leave the module whole for the next one."""
import signal
from contextlib import contextmanager


class Alarm(Exception):
    """Raised by the SIGALRM handler."""


@contextmanager
def alarm_after(seconds):
    """Alarm is raised from a SIGALRM handler ``seconds`` after entry; on leaving, the timer is
    off and the handler before it back. Re-armed each time it is entered."""
    def on_alarm(signum, frame):
        raise Alarm

    previous = signal.signal(signal.SIGALRM, on_alarm)
    try:
        signal.setitimer(signal.ITIMER_REAL, seconds)
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
