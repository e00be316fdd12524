"""Where the reference host keeps its files unless told otherwise, and its numbered files."""
import os
from contextlib import contextmanager
from pathlib import Path

PROJECT_ROOT = Path(__file__).resolve().parents[3]
RUNTIME_DIR = PROJECT_ROOT / "runtime"


def default_data_dir():
    env = os.environ.get("TOLLGRAVE_HOST_DATA")
    return Path(env) if env else RUNTIME_DIR / "host-data"


@contextmanager
def new_numbered_file(folder, stem, suffix, digits=3):
    """Creates ``folder/stem-NNN.suffix`` with the first number not yet taken and yields
    (path, binary file open for writing). The name is taken by exclusive creation, so two hosts
    writing into one folder never get the same number. If the block fails, the file goes again.
    The folder is made if missing."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    n = 1
    while True:
        path = folder / f"{stem}-{n:0{digits}d}{suffix}"
        try:
            file = open(path, "xb")
        except FileExistsError:
            n += 1
            continue
        break
    try:
        with file:
            yield path, file
    except BaseException:
        path.unlink(missing_ok=True)
        raise


def write_numbered(folder, stem, suffix, data, digits=3):
    """Writes ``data`` (bytes) into a new numbered file; returns its path."""
    with new_numbered_file(folder, stem, suffix, digits) as (path, file):
        file.write(data)
    return path
