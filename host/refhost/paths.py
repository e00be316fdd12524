"""Where the reference host keeps its files unless told otherwise."""
import os
from pathlib import Path

PROJECT_ROOT = Path(__file__).resolve().parents[2]
RUNTIME_DIR = PROJECT_ROOT / "runtime"


def default_data_dir():
    env = os.environ.get("TOLLGRAVE_HOST_DATA")
    return Path(env) if env else RUNTIME_DIR / "host-data"
