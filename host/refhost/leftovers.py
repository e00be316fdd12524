"""What a job killed halfway leaves in its runtime folder, put right by the next job on the
folder, which holds the folder's lock, so no other job is using any of it.

- ``.ui-staging-*``: an install's copy of the UI that was never swapped in; removed.
- ``.ui-replaced-*``: the UI an install moved aside to swap in the new one. With no ``ui`` in
  its place the swap was cut between its two renames, and the old UI goes back; beside a ``ui``
  the swap was done, and the old copy is removed.
- ``.partial-*`` in the charts folder and the outbox: a picture or a report not yet written
  whole; removed (nothing under a final name is ever partial).
- ``.form_data-*.tmp`` beside the settings file: a settings write never renamed; removed.
"""
import shutil
from pathlib import Path

from .storage.paths import PARTIAL_PREFIX

STAGING_PREFIX = ".ui-staging-"
REPLACED_PREFIX = ".ui-replaced-"


def put_right(runtime, data_dir):
    """Clears what an earlier job left; returns a line per thing it did that the user should
    know of (a UI brought back)."""
    runtime, data_dir = Path(runtime), Path(data_dir)
    said = recover_ui(runtime)
    for folder, pattern in ((runtime, STAGING_PREFIX + "*"),
                            (data_dir / "charts", PARTIAL_PREFIX + "*"),
                            (data_dir / "outbox", PARTIAL_PREFIX + "*"),
                            (runtime / "appdata" / "Marrowick_Roulette", ".form_data-*.tmp")):
        for path in _glob(folder, pattern):
            _remove(path)
    return said


def recover_ui(runtime):
    ui = runtime / "ui"
    replaced = sorted(_glob(runtime, REPLACED_PREFIX + "*"), key=_mtime, reverse=True)
    said = []
    if replaced and not _exists(ui):
        try:
            replaced[0].rename(ui)
            said.append(f"the host UI an install had moved aside is back in {ui}")
            replaced = replaced[1:]
        except OSError:
            pass
    if _exists(ui):
        for path in replaced:
            _remove(path)
    return said


def _glob(folder, pattern):
    try:
        return [p for p in folder.glob(pattern) if not p.is_symlink()]
    except OSError:
        return []


def _exists(path):
    try:
        return path.is_dir()
    except OSError:
        return False


def _mtime(path):
    try:
        return path.stat().st_mtime
    except OSError:
        return 0


def _remove(path):
    # What cannot be removed (a file the user made immutable, say) stays for a later run.
    if path.is_dir():
        shutil.rmtree(path, ignore_errors=True)
    else:
        try:
            path.unlink()
        except OSError:
            pass
