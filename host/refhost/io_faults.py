"""What a failed write says, in the few words a player needs: the disk is full, the file is too
large for this process, the file system is read-only, or the system's own words."""
import errno
import sqlite3

_OS_WORDS = {
    errno.ENOSPC: "the disk is full",
    errno.EDQUOT: "the disk quota is used up",
    errno.EFBIG: "the file is too large for this process (ulimit -f)",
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
        words = _OS_WORDS.get(error.errno)
        if words is None:
            words = error.strerror or str(error)
        return words
    if isinstance(error, sqlite3.Error):
        name = getattr(error, "sqlite_errorname", "") or ""
        # SQLite reports a write over RLIMIT_FSIZE as a failed write, or as a full disk.
        for prefix, words in _SQLITE_WORDS.items():
            if name.startswith(prefix):
                return words
        return str(error)
    return f"{type(error).__name__}: {error}"
