"""Where the reference host keeps its files unless told otherwise."""
import os
from pathlib import Path

PROJECT_ROOT = Path(__file__).resolve().parents[2]
RUNTIME_DIR = PROJECT_ROOT / "runtime"


def default_data_dir():
    env = os.environ.get("TOLLGRAVE_HOST_DATA")
    return Path(env) if env else RUNTIME_DIR / "host-data"


def unused_path(folder, stem, suffix, digits=3):
    """``folder/stem-NNN.suffix``, the first number not yet taken (the folder is made if missing)."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    n = 1
    while (path := folder / f"{stem}-{n:0{digits}d}{suffix}").exists():
        n += 1
    return path
