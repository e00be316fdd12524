"""Helpers of the screen tests: waiting for the page to show what its table holds."""
import time


def shown(reader, condition, seconds=5.0):
    """The first observation for which condition holds; fails after seconds."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        last = reader.observe()
        if condition(last):
            return last
        time.sleep(0.02)
    raise AssertionError(f"the page never showed it; last read {last}")


def move_to(clock, page, phase):
    """Moves the page's clock on until its table is in phase."""
    for _ in range(100):
        if page.table.phase() == phase:
            return
        clock.sleep(0.25)
    raise AssertionError(f"the table never reached {phase}")


def refhost(*args, env=None, cwd=None):
    """One run of `python -m refhost` to its end, as a user runs it."""
    import subprocess
    import sys
    return subprocess.run([sys.executable, "-m", "refhost", *map(str, args)], capture_output=True,
                          text=True, timeout=240, env=env, cwd=cwd)


def round_lines(stdout):
    """The round lines a play job prints, in order."""
    lines = stdout.splitlines()
    start = next(i for i, line in enumerate(lines) if line.lstrip().startswith("round  number"))
    out = []
    for line in lines[start + 1:]:
        if not line.strip():
            break
        out.append(line)
    return out
