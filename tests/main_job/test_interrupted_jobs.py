"""Ctrl-C and a reader that goes away: one line (or none), never a traceback, and never a
saved session or report lost."""
import os
import signal
import sqlite3
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from main_job_testing import env_with
from smtp_sink import fake_smtp

# The frozen program's entry, run as a script.
APP = Path(__file__).resolve().parents[2] / "host" / "refhost_app.py"
SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20",
         "--seed", "3"]


def start(*args, env=None, **kwargs):
    return subprocess.Popen([sys.executable, "-m", "refhost", *map(str, args)],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            env=env, **kwargs)


def stalling(conn, stop):
    """Takes the connection and says nothing, until the test ends."""
    with conn:
        stop.wait(60)


def test_ctrl_c_while_the_mail_server_stalls_keeps_the_saved_session_and_its_report(tmp_path):
    runtime = tmp_path / "rt"
    with fake_smtp(stalling) as ((host, port), accepted):
        job = start("play", *SMALL, "--no-chart", "--smtp", f"{host}:{port}", "--runtime",
                    runtime)
        try:
            assert accepted.wait(60), "the job never reached the mail server"
            job.send_signal(signal.SIGINT)
            out, err = job.communicate(timeout=60)
        finally:
            job.kill()
    report = runtime / "host-data" / "outbox" / "report-0001.eml"
    assert job.returncode == 130
    assert err == f"refhost: interrupted; kept: session #1, the report in {report}\n"
    assert "Traceback" not in out
    assert report.read_bytes().startswith(b"Subject: Tollgrave session")
    with sqlite3.connect(runtime / "host-data" / "spindrel.sqlite3") as con:
        assert con.execute("SELECT count(*) FROM sessions").fetchone() == (1,)
    con.close()


@pytest.mark.parametrize("program", [["-m", "refhost"], [str(APP)]], ids=["module", "program"])
def test_ctrl_c_while_the_host_is_still_loading_is_one_line(program, tmp_path):
    # The signal comes as the host imports its table's module, as early as a quick Ctrl-C does.
    hook = tmp_path / "hook"
    hook.mkdir()
    (hook / "sitecustomize.py").write_text(textwrap.dedent("""
        import os, signal, sys
        class _CtrlC:
            def find_spec(self, name, path=None, target=None):
                if name == "Spindrel":
                    os.kill(os.getpid(), signal.SIGINT)
                return None
        sys.meta_path.insert(0, _CtrlC())
    """))
    env = env_with(hook)
    run = subprocess.run([sys.executable, *program, "history", "--runtime", tmp_path / "rt"],
                         capture_output=True, text=True, env=env, timeout=60)
    assert (run.returncode, run.stdout, run.stderr) == (130, "", "refhost: interrupted\n")


def test_a_reader_that_goes_away_stops_the_output_not_the_session(tmp_path):
    runtime = tmp_path / "rt"
    # Unbuffered, so that the pipe is found closed while the session plays, not at exit.
    job = start("play", *SMALL, "--runtime", runtime,
                env={**os.environ, "PYTHONUNBUFFERED": "1"})
    for _ in range(3):
        job.stdout.readline()
    job.stdout.close()        # as `| head -3` does
    err = job.stderr.read()
    assert job.wait(timeout=120) == 0, err
    assert err == ""
    assert len(list((runtime / "host-data" / "outbox").iterdir())) == 1
    assert len(list((runtime / "host-data" / "charts").iterdir())) == 1
    with sqlite3.connect(runtime / "host-data" / "spindrel.sqlite3") as con:
        assert con.execute("SELECT count(*) FROM sessions").fetchone() == (1,)
    con.close()

    history = start("history", "--runtime", runtime)
    history.stdout.readline()
    history.stdout.close()
    err = history.stderr.read()
    assert (history.wait(timeout=60), err) == (0, "")


def test_ctrl_c_between_the_two_renames_of_an_install_puts_the_old_page_back(tmp_path):
    runtime = tmp_path / "rt"
    assert subprocess.run([sys.executable, "-m", "refhost", "install", "--runtime", runtime],
                          capture_output=True).returncode == 0
    before = (runtime / "ui" / "index.html").read_bytes()
    hook = tmp_path / "hook"
    hook.mkdir()
    # Ctrl-C lands as the new page is about to take the old one's place.
    (hook / "sitecustomize.py").write_text(textwrap.dedent("""
        import os
        _rename = os.rename
        def rename(source, target, *args, **kwargs):
            if ".ui-staging-" in str(source):
                raise KeyboardInterrupt
            return _rename(source, target, *args, **kwargs)
        os.rename = rename
    """))
    run = subprocess.run([sys.executable, "-m", "refhost", "install", "--runtime", runtime],
                         capture_output=True, text=True, env=env_with(hook), timeout=120)
    assert (run.returncode, run.stderr) == (130, "refhost: interrupted\n")
    assert (runtime / "ui" / "index.html").read_bytes() == before
    assert sorted(p.name for p in runtime.iterdir()) == [".refhost.lock", "ui"]
