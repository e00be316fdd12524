"""Helpers of the main job's tests: `python -m refhost` as a user runs it."""
import os
import resource
import subprocess
import sys


def refhost(*args, cwd=None, env=None, file_size=None, stdin=None):
    """One run of the command line to its end; its status, stdout and stderr. ``file_size``: the
    largest file, in bytes, the run may write (ulimit -f)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))

    return subprocess.run([sys.executable, "-m", "refhost", *map(str, args)], capture_output=True,
                          text=True, timeout=300, cwd=cwd, env=env, stdin=stdin,
                          preexec_fn=limit if file_size is not None else None)


def env_with(folder):
    """The environment with ``folder`` first on the module path, for a sitecustomize.py there
    that injects a fault into the run."""
    path = os.pathsep.join(filter(None, [str(folder), os.environ.get("PYTHONPATH")]))
    return {**os.environ, "PYTHONPATH": path}
