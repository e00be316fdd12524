"""Install: a fresh copy of the host UI in the runtime folder, then the installer's import."""
import contextlib
import difflib
import importlib
import io
import os
import shutil
import sys
import tempfile
import uuid
from pathlib import Path

from .. import leftovers
from ..console import field, section, short
from ..job import JobError
from ..storage.io_faults import describe
from ..storage.paths import PROJECT_ROOT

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


def ui_folder(job):
    """The page the install edits, and the host shows: the one bundled with a frozen host,
    else the runtime folder's copy."""
    return Path(sys._MEIPASS) if getattr(sys, "frozen", False) else job.ui_dir


def run(job):
    if getattr(sys, "frozen", False):
        return _run_frozen(job)
    section("install", f"host UI into {short(job.ui_dir)}")
    if not UI_SOURCE.is_dir():
        raise JobError(f"no host UI to install: {short(UI_SOURCE)} is missing")
    for line in leftovers.recover_ui(job.runtime):
        field("installer", line)
    # A fresh copy every run, so each run installs exactly once. It is made and installed in a
    # staging folder and swapped in whole: a failure leaves the installed UI as it was.
    try:
        staging = Path(tempfile.mkdtemp(prefix=leftovers.STAGING_PREFIX, dir=job.runtime))
    except OSError as e:
        raise JobError(f"no staging folder for the host UI can be made in {short(job.runtime)} "
                       f"({describe(e)}); {AS_IT_WAS}") from None
    try:
        staged = staging / "ui"
        try:
            shutil.copytree(UI_SOURCE, staged)
        except (OSError, shutil.Error) as e:
            raise JobError(f"the host UI cannot be copied into {short(staging)} "
                           f"({_copy_words(e)}); {AS_IT_WAS}") from None
        said, edits = _edit(staged)
        failed = [line for line in said.splitlines() if _is_failure(line)]
        if failed:
            # The installer goes on after a failed edit; a page with part of its edits would
            # lose the strategy, so it is not swapped in.
            raise JobError(f"the installer could not make all its edits ({failed[0].strip()}); "
                           f"{AS_IT_WAS}")
        _swap_in(staged, job.ui_dir)
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    return _report(job, job.ui_dir, said, edits)


AS_IT_WAS = "the installed host UI is as it was"


def _is_failure(line):
    """The installer's own words for an edit it did not make, on a fresh copy of the page."""
    line = line.strip()
    return line.startswith("An error occurred") or line.endswith("Code not added.")


def _copy_words(error):
    if isinstance(error, shutil.Error):
        # copytree gathers (source, target, why) per file; the first says it.
        first = error.args[0][0] if error.args and error.args[0] else None
        return first[2] if first else str(error)
    return describe(error)


def _run_frozen(job):
    """A frozen host (scripts/freeze-host) keeps its page in its bundle, the folder sys._MEIPASS
    names, where the installer looks; the page stays installed from one run to the next, and the
    installer leaves what it finds there as it is."""
    ui_dir = ui_folder(job)
    section("install", f"host UI bundled in {short(ui_dir)}")
    said, edits = _edit(ui_dir)
    return _report(job, ui_dir, said, edits)


def _edit(folder):
    """The installer's import on the page in ``folder``: (what it printed, a line per edit)."""
    if "Add_strategy_Tollgrave" in sys.modules:
        raise JobError("the installer was already imported in this process; its edits are made "
                       "once per process")
    before = {name: _read(folder / name) for name in EDITED}
    said = _install_into(folder)
    edits = []
    for name in EDITED:
        edits += describe_edits(name, before[name], _read(folder / name))
    return said, edits


def _report(job, ui_dir, said, edits):
    for line in said.splitlines():
        field("installer", line)
    for line in edits or ["no edits were made"]:
        field("edit", line, width=8)
    job.files["host UI"] = ", ".join(short(ui_dir / name) for name in EDITED)
    return edits


def _install_into(folder):
    """Imports the installer with ``folder`` as the host's data folder; returns what it printed."""
    had, saved = hasattr(sys, "_MEIPASS"), getattr(sys, "_MEIPASS", None)
    sys._MEIPASS = str(folder)
    said = io.StringIO()
    try:
        with contextlib.redirect_stdout(said):
            importlib.import_module("Add_strategy_Tollgrave")
    except ImportError as e:
        raise JobError(f"the installer Add_strategy_Tollgrave cannot be imported ({e}); build it "
                       f"with scripts/dev-install") from None
    except Exception as e:  # the installer's own failure, in one line
        raise JobError(f"the installer Add_strategy_Tollgrave failed: {type(e).__name__}: "
                       f"{e}") from e
    finally:
        if had:
            sys._MEIPASS = saved
        else:
            del sys._MEIPASS
    return said.getvalue()


def _swap_in(new, target):
    """Puts the folder ``new`` in the place of ``target``, whole; the folder it replaces is
    removed, or named in a line when it cannot be."""
    if not target.exists():
        _rename(new, target, "install the host UI as")
        return
    # Until the new one is in place the old one waits beside it under this name, where the next
    # job finds it (leftovers) should this one be killed between the two renames.
    replaced = target.with_name(f"{leftovers.REPLACED_PREFIX}{uuid.uuid4().hex[:8]}")
    _rename(target, replaced, "move the installed host UI aside to")
    try:
        _rename(new, target, "install the host UI as")
    except BaseException:
        # Ctrl-C as well: the old page goes back unless the new one made it in place.
        if not target.exists():
            os.rename(replaced, target)
        raise
    try:
        shutil.rmtree(replaced)
    except OSError as e:
        field("installer", f"the replaced host UI is left in {short(replaced)}: it cannot be "
                           f"removed ({e.strerror}: {short(e.filename)})")


def _rename(source, target, what):
    try:
        os.rename(source, target)
    except OSError as e:
        raise JobError(f"cannot {what} {short(target)} ({describe(e)}); {AS_IT_WAS}") from None


def _read(path):
    try:
        return path.read_text()
    except OSError:
        return ""
