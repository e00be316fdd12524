"""One job at a time per runtime folder: an advisory lock on a file inside the folder.

The engine's settings hand-off, the installed UI and the host's data all live in the runtime
folder, so two jobs on one folder would read each other's progression and save into each other's
sessions. A job holds the lock for as long as it works there:

    with RuntimeLock(runtime):      # RuntimeInUse when another job holds it
        ...

The lock is flock(2) on ``.refhost.lock``: the kernel drops it when the holder's process ends, so
a killed job never leaves the folder locked. The file itself stays; it carries the holder's
process id for the message the next job prints.
"""
import fcntl
import os
from pathlib import Path

LOCK_NAME = ".refhost.lock"


class RuntimeInUse(Exception):
    """Another job holds the runtime folder."""


class RuntimeLock:
    def __init__(self, folder):
        self.folder = Path(folder)
        self.path = self.folder / LOCK_NAME
        self._fd = None

    @property
    def held(self):
        return self._fd is not None

    def acquire(self):
        """Take the lock without waiting. The folder must exist (OSError otherwise)."""
        if self._fd is not None:
            raise RuntimeError(f"the lock on {self.folder} is already held by this object")
        fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            holder = _read_holder(fd)
            os.close(fd)
            raise RuntimeInUse(f"the runtime folder {self.folder} is in use by another job"
                               + (f" (process {holder})" if holder else "")) from None
        except BaseException:
            os.close(fd)
            raise
        os.ftruncate(fd, 0)
        os.pwrite(fd, f"{os.getpid()}\n".encode(), 0)
        self._fd = fd
        return self

    def release(self):
        if self._fd is not None:
            fd, self._fd = self._fd, None
            os.ftruncate(fd, 0)
            os.close(fd)   # closing the only descriptor drops the flock

    def __enter__(self):
        return self.acquire()

    def __exit__(self, *exc):
        self.release()


def _read_holder(fd):
    text = os.pread(fd, 32, 0).decode("ascii", "replace").strip()
    return text if text.isdigit() else None
