"""The numbers of the web host's sessions, unique in their runtime folder across restarts of the
server: the last one given is kept in ``host-data/web-session-id``, so a page left open on
session 7 never meets another session 7 after a restart, and its record, mail and chart links
keep naming its own session or none.

The server holds the runtime folder's lock while it serves, so no other process gives numbers
from the same file. The file is replaced whole (a temporary file renamed over it).
"""
import os
import tempfile
from pathlib import Path

FILE_NAME = "web-session-id"
MAX_DIGITS = 18


class SessionIdError(Exception):
    """The number file cannot be read or written; the message is one line."""


class SessionIds:
    def __init__(self, data_dir):
        self.path = Path(data_dir) / FILE_NAME
        self.last = self._read()

    def _read(self):
        try:
            text = self.path.read_text(encoding="ascii").strip()
        except FileNotFoundError:
            return 0
        except (OSError, UnicodeDecodeError) as e:
            raise SessionIdError(f"the session numbers in {self.path} cannot be read "
                                 f"({getattr(e, 'strerror', None) or e})") from None
        if not (text.isdigit() and len(text) <= MAX_DIGITS):
            raise SessionIdError(f"the session numbers in {self.path} are damaged (not a "
                                 f"number); remove the file only if no page still shows a "
                                 f"session of this folder")
        return int(text)

    def take(self):
        """The next number, kept before it is given; SessionIdError when it cannot be kept."""
        number = self.last + 1
        folder = self.path.parent
        try:
            folder.mkdir(parents=True, exist_ok=True)
            fd, temp = tempfile.mkstemp(dir=folder, prefix=f".{FILE_NAME}-", suffix=".tmp")
            try:
                with os.fdopen(fd, "w", encoding="ascii") as f:
                    f.write(f"{number}\n")
                    f.flush()
                    os.fsync(f.fileno())
                os.replace(temp, self.path)
            except BaseException:
                Path(temp).unlink(missing_ok=True)
                raise
        except OSError as e:
            raise SessionIdError(f"no session number could be kept in {self.path.name} "
                                 f"({e.strerror or e}); nothing was started") from None
        self.last = number
        return number
