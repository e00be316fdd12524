"""Which session a worker thread plays: the engine's host calls find their session here."""
import threading

_local = threading.local()


def session():
    """The session played on this thread, or None on any other thread."""
    return getattr(_local, "session", None)


def bind(playing):
    _local.session = playing
