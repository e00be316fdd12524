"""Where the reference host keeps its files unless told otherwise, and its numbered files."""
import os
import tempfile
from pathlib import Path

PROJECT_ROOT = Path(__file__).resolve().parents[3]
RUNTIME_DIR = PROJECT_ROOT / "runtime"


def default_data_dir():
    env = os.environ.get("TOLLGRAVE_HOST_DATA")
    return Path(env) if env else RUNTIME_DIR / "host-data"


# A numbered file is written whole under a name of this prefix, then linked under its number: a
# job killed halfway leaves only such a name, which the next job on the folder clears.
PARTIAL_PREFIX = ".partial-"


def write_numbered(folder, stem, suffix, data, digits=3):
    """Writes ``data`` (bytes) as ``folder/stem-NNN.suffix`` with the first number not yet taken;
    returns its path. The name is taken by a hard link, which fails on a name that exists, so two
    hosts writing into one folder never get the same number, and a file appears under its name
    only once it is complete. The folder is made if missing."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=PARTIAL_PREFIX, suffix=suffix, dir=folder)
    try:
        with os.fdopen(fd, "wb") as file:
            file.write(data)
            file.flush()
            os.fsync(file.fileno())
        n = 1
        while True:
            path = folder / f"{stem}-{n:0{digits}d}{suffix}"
            try:
                os.link(temp, path)
            except FileExistsError:
                n += 1
                continue
            break
    finally:
        try:
            os.unlink(temp)
        except FileNotFoundError:
            pass
    return path
