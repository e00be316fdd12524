"""Install: a fresh copy of the host UI in the runtime folder, then the installer's import."""
import contextlib
import difflib
import importlib
import io
import shutil
import sys

from .cli import JobError
from .console import field, section, short
from .paths import PROJECT_ROOT

UI_SOURCE = PROJECT_ROOT / "host" / "ui"
EDITED = ("index.html", "scripts.js")


def describe_edits(name, before, after):
    """One line per changed block: where, how many lines, and the first line of text it brought."""
    a, b = before.splitlines(), after.splitlines()
    lines = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag == "equal":
            continue
        added = [line.strip() for line in b[j1:j2] if line.strip()]
        # The line that names the strategy says best what a block is for.
        first = next((line for line in added if "Tollgrave" in line),
                     added[0] if added else "(blank lines)")
        count = f"+{j2 - j1} line{'s' if j2 - j1 != 1 else ''}"
        if tag == "insert":
            lines.append(f"{name}: {count} after line {i1}: {first}")
        else:
            lines.append(f"{name}: lines {i1 + 1}-{i2} replaced by {j2 - j1} lines: {first}")
    return lines


def run(job):
    section("install", f"host UI into {short(job.ui_dir)}")
    if not UI_SOURCE.is_dir():
        raise JobError(f"no host UI to install: {short(UI_SOURCE)} is missing")
    # A fresh copy every run, so each run installs exactly once.
    shutil.copytree(UI_SOURCE, job.ui_dir, dirs_exist_ok=True)
    before = {name: _read(job.ui_dir / name) for name in EDITED}
    sys._MEIPASS = str(job.ui_dir)
    if "Add_strategy_Tollgrave" in sys.modules:
        raise JobError("the installer was already imported in this process; its edits are made "
                       "once per process")
    said = io.StringIO()
    try:
        with contextlib.redirect_stdout(said):
            importlib.import_module("Add_strategy_Tollgrave")
    except ImportError as e:
        raise JobError(f"the installer Add_strategy_Tollgrave cannot be imported ({e}); build it "
                       f"with scripts/dev-install") from None
    for line in said.getvalue().splitlines():
        field("installer", line)
    edits = []
    for name in EDITED:
        edits += describe_edits(name, before[name], _read(job.ui_dir / name))
    for line in edits or ["no edits were made"]:
        field("edit", line, width=8)
    job.files["host UI"] = ", ".join(short(job.ui_dir / name) for name in EDITED)
    return edits


def _read(path):
    try:
        return path.read_text()
    except OSError:
        return ""
