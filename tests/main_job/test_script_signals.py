"""The scripts end what they start: a TERM or a Ctrl-C to scripts/run-web or scripts/run-main,
run without a display so that they start an Xvfb of their own, leaves no server, no Xvfb and no
other child of theirs running."""
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
# The scripts under test start their own interpreters and Xvfb; under the preloaded sanitizer
# their timing is not theirs.
pytestmark = pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                                reason="the scripts' own processes under the sanitizer")
WITHIN = 30     # a hang, not a slow machine


def in_session(sid):
    """The pids of the processes of session ``sid``, the script's and all it started."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:     # gone meanwhile
                continue
            if int(fields[3]) == sid and fields[0] != "Z":
                found.append(int(entry.name))
    return found


def command_of(pid):
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode()
    except OSError:
        return f"{pid} (gone)"


def wait_for_line(proc, words):
    deadline = time.monotonic() + 120
    seen = []
    for line in proc.stdout:
        seen.append(line)
        if words in line:
            return
        assert time.monotonic() < deadline, "".join(seen)
    raise AssertionError(f"ended before {words!r}: {''.join(seen)}")


@pytest.mark.parametrize("script, args, ready, sig", [
    ("run-web", ["--port", "0"], "stop          Ctrl-C", signal.SIGTERM),
    ("run-web", ["--port", "0"], "stop          Ctrl-C", signal.SIGINT),
    # The wall clock: a round takes 20 s, so the session is still playing when the signal comes.
    ("run-main", ["play", "--real-time", "--no-chart"], "round  number", signal.SIGTERM),
], ids=["run-web-term", "run-web-ctrl-c", "run-main-term"])
def test_a_signal_to_a_script_ends_everything_it_started(script, args, ready, sig, tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    proc = subprocess.Popen([str(ROOT / "scripts" / script), *args, "--runtime", str(tmp_path)],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env,
                            cwd=tmp_path, start_new_session=True)
    try:
        wait_for_line(proc, ready)
        started = in_session(proc.pid)
        assert len(started) >= 3, "the script, its Xvfb and the host"
        os.kill(proc.pid, sig)
        proc.communicate(timeout=WITHIN)
        # A moment for what is ending to be gone from /proc on a busy machine.
        deadline = time.monotonic() + 15
        while in_session(proc.pid) and time.monotonic() < deadline:
            time.sleep(0.1)
        assert [command_of(pid) for pid in in_session(proc.pid)] == []
        assert proc.returncode in (0, 130), proc.returncode
    finally:
        for pid in in_session(proc.pid):
            os.kill(pid, signal.SIGKILL)
