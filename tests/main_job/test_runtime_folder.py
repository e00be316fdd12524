"""The runtime folder: one job at a time, faults of the folder and its records refused in one line
before anything is played or estimated, and a relative --runtime taken from where the user is."""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
from pathlib import Path

import pytest

from main_job_testing import refhost
from refhost import cli
from refhost.runtime_lock import RuntimeLock

ROOT = Path(__file__).resolve().parents[2]
SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20"]


def snapshot(folder):
    return {p.relative_to(folder): (p.read_bytes() if p.is_file() else None)
            for p in sorted(folder.rglob("*"))}


@pytest.mark.parametrize("command", [[], ["install"], ["play"], ["plan"]],
                         ids=["all", "install", "play", "plan"])
def test_a_second_job_on_a_folder_in_use_is_refused_in_one_line(command, tmp_path, capsys):
    with RuntimeLock(tmp_path):
        before = snapshot(tmp_path)
        assert cli.main([*command, *SMALL, "--runtime", str(tmp_path)]) == 2
        assert snapshot(tmp_path) == before
    out, err = capsys.readouterr()
    assert out == ""
    assert err == (f"refhost: error: the runtime folder {tmp_path} is in use by another job "
                   f"(process {os.getpid()})\n")


def test_parallel_plays_on_one_folder_mix_nothing(tmp_path):
    runtime = tmp_path / "shared-rt"
    jobs = [subprocess.Popen([sys.executable, "-m", "refhost", "play", *SMALL, "--seed", p,
                              "--progression", p, "--runtime", str(runtime)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for p in ("5", "1", "7")]
    done = [(job.wait(timeout=300), *job.communicate()) for job in jobs]
    played = [out for status, out, _ in done if status == 0]
    assert played, done
    for status, out, err in done:
        if status != 0:
            assert (status, out) == (2, "") and "is in use by another job" in err, err
    with sqlite3.connect(runtime / "host-data" / "spindrel.sqlite3") as con:
        sessions = dict(con.execute("SELECT id, result FROM sessions"))
        series = con.execute("SELECT session_id, count(*) FROM balance_series "
                             "GROUP BY session_id").fetchall()
    assert len(sessions) == len(played)
    assert sorted(series) == [(i, 2) for i in sorted(sessions)]
    for out in played:
        number = int(re.search(r"session #(\d+), 2 balance series", out).group(1))
        assert re.search(rf"result +{sessions[number]} after", out)
    outbox = sorted(p.name for p in (runtime / "host-data" / "outbox").iterdir())
    assert outbox == [f"report-{i:04d}.eml" for i in range(1, len(played) + 1)]


def corrupt_records(runtime):
    path = runtime / "host-data" / "spindrel.sqlite3"
    path.parent.mkdir(parents=True)
    path.write_bytes(b"not a database, just some bytes " * 64)
    return f"the records {path} cannot be used: file is not a database"


def runtime_is_a_file(runtime):
    runtime.rmdir()
    runtime.write_text("a file")
    return f"--runtime {runtime} is a file, not a folder"


def outbox_is_a_file(runtime):
    (runtime / "host-data").mkdir()
    (runtime / "host-data" / "outbox").write_text("a file")
    return f"the outbox folder {runtime / 'host-data' / 'outbox'} is a file, not a folder"


def charts_is_a_file(runtime):
    (runtime / "host-data").mkdir()
    (runtime / "host-data" / "charts").write_text("a file")
    return f"the charts folder {runtime / 'host-data' / 'charts'} is a file, not a folder"


@pytest.mark.parametrize("fault, command", [
    (corrupt_records, "play"), (corrupt_records, None),
    (runtime_is_a_file, "play"), (runtime_is_a_file, "plan"), (runtime_is_a_file, "install"),
    (outbox_is_a_file, "play"), (charts_is_a_file, "plan"),
])
def test_a_faulty_folder_is_refused_before_the_work(fault, command, tmp_path, capsys):
    runtime = tmp_path / "rt"
    runtime.mkdir()
    message = fault(runtime)
    before = snapshot(tmp_path)
    assert cli.main([*([command] if command else []), *SMALL, "--runtime", str(runtime)]) == 2
    out, err = capsys.readouterr()
    assert out == "" and err == f"refhost: error: {message}\n"
    after = snapshot(tmp_path)
    after.pop(Path("rt/.refhost.lock"), None)
    assert after == before


@pytest.mark.parametrize("command", ["play", "plan", "install"])
def test_a_read_only_runtime_folder_is_refused_before_the_work(command, tmp_path, capsys,
                                                               unwritable):
    runtime = tmp_path / "rt"
    runtime.mkdir()
    unwritable(runtime)
    assert cli.main([command, *SMALL, "--runtime", str(runtime)]) == 2
    out, err = capsys.readouterr()
    assert out == ""
    assert re.fullmatch(rf"refhost: error: --runtime {re.escape(str(runtime))} cannot be written "
                        rf"\([^)]+\)\n", err), err
    assert list(runtime.iterdir()) == []


def test_a_relative_runtime_is_taken_from_the_folder_the_user_is_in(tmp_path):
    run = subprocess.run([str(ROOT / "scripts" / "run-main"), "install", "--runtime", "my-rt"],
                         cwd=tmp_path, capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "my-rt" / "ui" / "index.html").is_file()
    assert not (ROOT / "my-rt").exists()
    assert "my-rt/ui/index.html" in run.stdout


def test_appdata_of_the_environment_does_not_move_the_settings_file(tmp_path):
    elsewhere = tmp_path / "users-appdata"
    run = refhost("play", *SMALL, "--seed", "4", "--no-chart", "--runtime", "rt", cwd=tmp_path,
                  env={**os.environ, "APPDATA": str(elsewhere)})
    assert run.returncode == 0, run.stderr
    assert not elsewhere.exists()
    settings = tmp_path / "rt" / "appdata" / "Marrowick_Roulette" / "form_data.txt"
    assert settings.read_text() == ""   # read and emptied by the engine
    assert "rt/appdata/Marrowick_Roulette/form_data.txt read and emptied by the engine" \
        in run.stdout


def test_history_reads_the_records_without_writing_and_refuses_a_corrupt_file(tmp_path, capsys):
    runtime = tmp_path / "rt"
    assert cli.main(["history", "--runtime", str(runtime)]) == 0
    assert "no sessions recorded yet" in capsys.readouterr().out
    assert not runtime.exists()
    runtime.mkdir()
    message = corrupt_records(runtime)
    assert cli.main(["history", "--runtime", str(runtime)]) == 2
    out, err = capsys.readouterr()
    assert out == "" and err == "refhost: error: " + message.replace(
        "cannot be used", "cannot be read") + "\n"
    shutil.rmtree(runtime)
