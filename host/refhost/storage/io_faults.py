"""What a failed write says, in the few words a player needs: the disk is full, the file is too
large for this process, the file system is read-only, or the system's own words."""
import errno
import resource
import sqlite3

_OS_WORDS = {
    errno.ENOSPC: "the disk is full",
    errno.EDQUOT: "the disk quota is used up",
    errno.EFBIG: "the file is too large",
    errno.EROFS: "the file system is read-only",
    errno.ENAMETOOLONG: "the name is too long",
    errno.ELOOP: "too many symbolic links",
}

_SQLITE_WORDS = {
    "SQLITE_FULL": "the disk is full",
    "SQLITE_READONLY": "the file is read-only",
    "SQLITE_BUSY": "another program keeps it locked",
    "SQLITE_LOCKED": "another program keeps it locked",
    "SQLITE_CANTOPEN": "the file cannot be opened",
}


def describe(error):
    """A few words for an OSError or sqlite3.Error; anything else by its type and text."""
    if isinstance(error, OSError):
        words = _OS_WORDS.get(error.errno) or error.strerror or str(error)
        return words + (_size_limit() if error.errno == errno.EFBIG else "")
    if isinstance(error, sqlite3.Error):
        name = getattr(error, "sqlite_errorname", "") or ""
        words = next((w for prefix, w in _SQLITE_WORDS.items() if name.startswith(prefix)),
                     str(error))
        # SQLite tells a write past the file size limit as a failed write: name the limit.
        return words + (_size_limit() if name.startswith(("SQLITE_IOERR", "SQLITE_FULL"))
                        else "")
    return f"{type(error).__name__}: {error}"


def _size_limit():
    soft, _ = resource.getrlimit(resource.RLIMIT_FSIZE)
    if soft == resource.RLIM_INFINITY:
        return ""
    return f" (this job may write files of at most {soft:,} bytes: ulimit -f)"
