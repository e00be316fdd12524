"""Helpers of the delivery tests: the two scripts, a PATH without compilers, a host maker's tree."""
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
HOST = ROOT / "host"
HERE = Path(__file__).resolve().parent

# gcc, g++, cc, c++, cpp, c89, c99, clang and their triplet- or version-named twins.
COMPILER = re.compile(
    r"^(?:[\w.]+-)*(?:gcc|g\+\+|cc|c\+\+|c89|c99|cpp|clang|clang\+\+)(?:-[\d.]+)?$")
COMPILERS = ("gcc", "g++", "cc", "c++", "clang", "clang++")


def run(cmd, *, env=None, cwd=None, timeout=1800):
    return subprocess.run([str(c) for c in cmd], capture_output=True, text=True, env=env,
                          cwd=cwd, timeout=timeout)


def script(name, *args, env=None, timeout=1800):
    return run([ROOT / "scripts" / name, *args], env=env, cwd=ROOT, timeout=timeout)


def toolbox_without_compilers(folder):
    """A folder of links to every program on PATH but the compilers, to be the whole PATH.
    The project's own .venv stays out of it, as on a machine that never saw this tree."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for entry in os.environ.get("PATH", "").split(os.pathsep):
        if not entry or not os.path.isdir(entry) or Path(entry).resolve().is_relative_to(ROOT):
            continue
        for name in sorted(os.listdir(entry)):
            target = Path(entry) / name
            link = folder / name
            if COMPILER.match(name) or link.exists() or link.is_symlink():
                continue
            if target.is_file() and os.access(target, os.X_OK):
                link.symlink_to(target)
    assert not [c for c in COMPILERS if shutil.which(c, path=str(folder))]
    return folder


def host_tree(folder):
    """What a host maker has of the reference host: its three modules and their package."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for name in ("Spindrel.py", "Quantara.py", "Veltrace.py"):
        shutil.copy2(HOST / name, folder / name)
    shutil.copytree(HOST / "refhost", folder / "refhost",
                    ignore=shutil.ignore_patterns("__pycache__"))
    return folder


def base_python():
    """The interpreter that .venv (or .venv-3.13) was made from."""
    return Path(getattr(sys, "_base_executable", sys.executable))


def display_env():
    return {k: os.environ[k] for k in ("DISPLAY", "XAUTHORITY") if k in os.environ}


def last_json_line(text):
    """The JSON document a probe prints last (the engine prints its progress lines before it)."""
    import json
    lines = [line for line in text.splitlines() if line.startswith("{")]
    assert lines, text
    return json.loads(lines[-1])
