"""Helpers of the main job's tests: `python -m refhost` as a user runs it."""
import subprocess
import sys


def refhost(*args, cwd=None, env=None):
    """One run of the command line to its end; its status, stdout and stderr."""
    return subprocess.run([sys.executable, "-m", "refhost", *map(str, args)], capture_output=True,
                          text=True, timeout=300, cwd=cwd, env=env)
