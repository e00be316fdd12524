"""How the job writes to the terminal: section rules, aligned label lines, short paths."""
import contextlib
import io
import os
import sys
from pathlib import Path

WIDTH = 72


def section(title, detail=""):
    text = f"== {title} " + (f"({detail}) " if detail else "")
    print()
    print(text + "=" * max(3, WIDTH - len(text)))


def field(label, text, width=14):
    print(f"  {label:<{width}}{text}")


def short(path):
    """A path relative to the working folder when it lies inside it."""
    path = Path(path)
    try:
        rel = os.path.relpath(path)
    except ValueError:
        return str(path)
    return rel if not rel.startswith("..") else str(path)


def money(amount):
    try:
        return f"{float(amount):,.2f}"
    except (TypeError, ValueError):
        return str(amount)


class _QuietWhenClosed(io.TextIOBase):
    """Standard output that, once its reader has gone (a closed pipe), takes every later write
    and drops it: the job goes on, with no BrokenPipeError from a print or at exit."""

    def __init__(self, inner):
        self._inner = inner
        self.gone = False

    def write(self, text):
        if not self.gone:
            try:
                return self._inner.write(text)
            except BrokenPipeError:
                self._reader_gone()
        return len(text)

    def flush(self):
        if not self.gone:
            try:
                self._inner.flush()
            except BrokenPipeError:
                self._reader_gone()

    def _reader_gone(self):
        self.gone = True
        # What is still buffered, and the interpreter's last flush, go nowhere from now on.
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            try:
                os.dup2(devnull, self._inner.fileno())
            finally:
                os.close(devnull)
        except (OSError, ValueError, io.UnsupportedOperation):
            pass

    def isatty(self):
        return not self.gone and self._inner.isatty()

    def fileno(self):
        return self._inner.fileno()

    @property
    def encoding(self):
        return self._inner.encoding

    def writable(self):
        return True


@contextlib.contextmanager
def quiet_when_closed():
    """sys.stdout as _QuietWhenClosed for the length of the block."""
    before = sys.stdout
    sys.stdout = _QuietWhenClosed(before)
    try:
        yield sys.stdout
    finally:
        sys.stdout.flush()
        sys.stdout = before
