"""Refusals before the long work: the folders a job writes to and the records it saves into.

Each check raises Unusable with one line for the user, so that a job stops before a session is
played or an estimate made, not after.
"""
import os
import tempfile
from pathlib import Path

from .console import short
from .storage.io_faults import describe
from .storage.records import Records, RecordsError
from .storage.settings_file import SettingsFile


class Unusable(Exception):
    """A folder or the records cannot be used; the message is one line."""


def writable_folder(path, what, make=False):
    """Proves that files can be made in the folder ``path``, or, when it does not exist yet, in
    the nearest folder above it that does. Makes it only when asked to."""
    path = Path(path)
    try:
        _writable_folder(path, what, make)
    except OSError as e:     # a name too long, a loop of links: the path itself is unusable
        raise Unusable(f"{what} {short(path)} cannot be used ({describe(e)})") from None


def _writable_folder(path, what, make):
    if path.exists() and not path.is_dir():
        raise Unusable(f"{what} {short(path)} is a file, not a folder")
    existing = path
    while not existing.exists():
        existing = existing.parent
    if not existing.is_dir():
        raise Unusable(f"{what} {short(path)} cannot be made: {short(existing)} is a file")
    _probe(existing, what, path)
    if make:
        try:
            path.mkdir(parents=True, exist_ok=True)
        except OSError as e:
            raise Unusable(f"{what} {short(path)} cannot be made ({e.strerror})") from None


def _probe(folder, what, path):
    try:
        fd, probe = tempfile.mkstemp(prefix=".refhost-probe-", dir=folder)
    except OSError as e:
        verb = "written" if folder == path else "made"
        raise Unusable(f"{what} {short(path)} cannot be {verb} ({e.strerror})") from None
    os.close(fd)
    os.unlink(probe)


def runtime_folder(job):
    """The runtime folder, made if missing: the job's lock lives in it."""
    writable_folder(job.runtime, "--runtime", make=True)


def job_folders(job):
    """Everything else the job's commands write to, checked once the runtime folder is held."""
    if job.command == "install":
        return
    writable_folder(job.data_dir, "the host's data folder")
    writable_folder(job.data_dir / "charts", "the charts folder")
    if job.command in ("all", "play"):
        writable_folder(job.data_dir / "outbox", "the outbox folder")
        settings = SettingsFile(job.appdata)
        writable_folder(settings.folder, "the settings folder")
        if settings.path.is_dir() or (settings.path.exists() and not settings.path.is_file()):
            raise Unusable(f"the settings file {short(settings.path)} is not a file")
        records(job.data_dir / "spindrel.sqlite3")


def records(path):
    """The records can be read and written; a missing database is left to the first save."""
    path = Path(path)
    try:
        Records(path).check()
    except RecordsError as e:
        raise Unusable(str(e).replace(str(path), short(path))) from None
