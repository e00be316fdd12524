"""A whole screen session as a user plays it, against the simulated table with the same seed."""
import os
import tempfile
from pathlib import Path

import psutil
import pytest

from screen_testing import refhost, round_lines

# Chromium shows the page: a browser test, as the sanitized run (which Chromium cannot start
# under, with the sanitizer preloaded) counts them.
pytestmark = pytest.mark.browser

SESSION = ["--seed", 11, "--goal", 10, "--no-chart"]    # five rounds: two wins, two losses


def processes_naming(folder):
    """Processes whose command line names a path in folder (the browser's profile is there)."""
    found = []
    for p in psutil.process_iter(["cmdline"]):
        if any(str(folder) in part for part in p.info["cmdline"] or ()):
            found.append(p.pid)
    return found


@pytest.fixture
def temp():
    """A folder for the session's temporary files (its browser's profile among them), with a
    short name: Chromium's socket there must fit the 108 bytes of a socket's path."""
    with tempfile.TemporaryDirectory(prefix="tg-", dir="/tmp") as folder:
        yield Path(folder)


def test_a_screen_session_plays_the_simulated_tables_rounds_and_ends_its_browser(tmp_path, temp):
    screen = refhost("play", "--screen", "--round-seconds", 5, *SESSION,
                     "--runtime", tmp_path / "screen", env={**os.environ, "TMPDIR": str(temp)})
    assert screen.returncode == 0, screen.stderr
    simulated = refhost("play", *SESSION, "--runtime", tmp_path / "simulated")
    assert simulated.returncode == 0, simulated.stderr
    lines = round_lines(screen.stdout)
    assert len(lines) == 5 and lines == round_lines(simulated.stdout)
    out = screen.stdout
    for line in ["table         account 79.00, the same as the session's",
                 "clicks        36 confirmed on the screen, 0 refused",
                 "ledgers       host, engine and table page agree on all 5 rounds",
                 "simulated     the same 5 rounds as the simulated table with seed 11"]:
        assert line in out
    assert "on the screen, wall clock, betting 5 s a round" in out
    assert processes_naming(temp) == [] and list(temp.iterdir()) == []


@pytest.mark.parametrize("args, message", [
    (["play", "--screen", "--round-seconds", 4], "a betting window of 5 to 600 s, not 4"),
    (["play", "--round-seconds", 8], "--round-seconds is the betting window of --screen"),
    (["plan", "--screen"], "--screen plays a session; plan plays none"),
])
def test_screen_options_are_refused_in_one_line(args, message, tmp_path):
    run = refhost(*args, "--runtime", tmp_path)
    assert (run.returncode, run.stdout) == (2, "")
    assert message in run.stderr and len(run.stderr.splitlines()) == 1


def test_without_a_display_the_session_says_how_to_get_one(tmp_path):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XAUTHORITY")}
    run = refhost("play", "--screen", "--seed", 1, "--runtime", tmp_path, env=env)
    assert run.returncode == 1
    assert "needs an X display" in run.stderr and 'xvfb-run -s "-screen 0 1280x1024x24"' in run.stderr
    assert "round  number" not in run.stdout
