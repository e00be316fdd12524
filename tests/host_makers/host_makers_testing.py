"""Helpers of the host makers' tests: a host's folder first on the module path, as a host maker
runs our tools, and the two hosts of this folder: foreign_host (complete, written from the host
contract) and broken_host (one fault of each kind)."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
FOREIGN = HERE / "foreign_host"
BROKEN = HERE / "broken_host"
MODULES = ("Spindrel", "Quantara", "Veltrace")


def host_folder(tmp_path, base, **replaced):
    """A copy of host ``base`` (a folder, or None for none) in which each module named in
    ``replaced`` holds the text given instead."""
    folder = tmp_path / "host"
    folder.mkdir()
    if base is not None:
        for name in MODULES:
            shutil.copy2(base / f"{name}.py", folder / f"{name}.py")
    for name, text in replaced.items():
        (folder / f"{name}.py").write_text(text)
    return folder


def first_on_path(folder):
    path = os.pathsep.join(filter(None, [str(folder), os.environ.get("PYTHONPATH")]))
    return {**os.environ, "PYTHONPATH": path}


def refhost(*args, env=None, cwd=None):
    return subprocess.run([sys.executable, "-m", "refhost", *map(str, args)], capture_output=True,
                          text=True, timeout=300, env=env, cwd=cwd)
