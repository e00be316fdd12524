"""A disk that fills up, or a file size limit (ulimit -f), costs at most the work in progress:
each such fault is one line that names it and says what was kept, never a traceback."""
import re
import textwrap

import pytest

from disk_faults import fill
from main_job_testing import env_with, refhost

SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20",
         "--seed", "3"]
LIMIT = r"\(this job may write files of at most [\d,]+ bytes: ulimit -f\)"


def one_line(run):
    assert "Traceback" not in run.stdout + run.stderr
    assert run.stderr.count("\n") == 1, run.stderr
    return run.stderr


@pytest.mark.parametrize("free_kib", [36, 40])
def test_an_install_on_a_nearly_full_disk_leaves_the_installed_page_as_it_was(free_kib,
                                                                               small_disk):
    runtime = small_disk(1024) / "rt"
    assert refhost("install", "--runtime", runtime).returncode == 0
    page = runtime / "ui" / "index.html"
    page.write_text(page.read_text() + "<!-- edited -->\n")
    before = {p.name: p.read_bytes() for p in (runtime / "ui").iterdir()}
    fill(runtime.parent, leave_kib=free_kib)
    run = refhost("install", "--runtime", runtime)
    assert run.returncode == 1
    assert re.fullmatch(r"refhost: (the installer could not make all its edits \(An error "
                        r"occurred: .*No space left on device.*\)|the host UI cannot be copied "
                        r"into .* \(.*No space left on device.*\)); the installed host UI is as "
                        r"it was\n", one_line(run)), run.stderr
    assert {p.name: p.read_bytes() for p in (runtime / "ui").iterdir()} == before
    assert sorted(p.name for p in runtime.iterdir()) == [".refhost.lock", "ui"]


def test_play_on_a_full_disk_is_one_line_before_the_session(small_disk):
    runtime = small_disk(256) / "rt"
    runtime.mkdir()
    filler = fill(runtime.parent)
    run = refhost("play", *SMALL, "--runtime", runtime)
    assert (run.returncode, one_line(run)) == (2, f"refhost: error: the runtime folder {runtime} "
                                                  f"cannot be locked (the disk is full)\n")
    # A page left: room for the lock's process id, not for the settings.
    filler.unlink()
    fill(runtime.parent, leave_kib=4)
    run = refhost("play", *SMALL, "--runtime", runtime)
    settings = runtime / "appdata" / "Marrowick_Roulette" / "form_data.txt"
    assert (run.returncode, one_line(run)) == (1, f"refhost: the settings file {settings} cannot "
                                                  f"be written (the disk is full); nothing was "
                                                  f"played\n")
    assert not (runtime / "host-data" / "spindrel.sqlite3").exists()


def test_play_under_a_file_size_limit_says_the_settings_cannot_be_written(tmp_path):
    runtime = tmp_path / "rt"
    run = refhost("play", *SMALL, "--runtime", runtime, file_size=32)
    assert run.returncode == 1
    assert re.fullmatch(r"refhost: the settings file .*form_data.txt cannot be written \(the file "
                        rf"is too large {LIMIT}\); nothing was played\n", one_line(run))
    assert not (runtime / "host-data" / "spindrel.sqlite3").exists()


def test_a_chart_that_cannot_be_written_leaves_the_session_saved_and_says_so(tmp_path):
    runtime = tmp_path / "rt"
    # Room for the records and the report, not for the picture.
    run = refhost("play", *SMALL, "--runtime", runtime, file_size=20_000)
    assert run.returncode == 1
    report = runtime / "host-data" / "outbox" / "report-0001.eml"
    assert re.fullmatch(rf"refhost: session #1 is saved, but its chart could not be written \(the "
                        rf"file is too large {LIMIT}\); kept: the report in "
                        rf"{re.escape(str(report))}\n", one_line(run)), run.stderr
    assert "result        " in run.stdout
    assert list((runtime / "host-data" / "charts").iterdir()) == []
    history = refhost("history", "--runtime", runtime)
    assert "#1" in history.stdout and str(report) in history.stdout


def test_plan_charts_that_cannot_be_written_are_one_line(tmp_path):
    runtime = tmp_path / "rt"
    run = refhost("plan", *SMALL, "--runtime", runtime, file_size=20_000)
    assert run.returncode == 1
    assert re.fullmatch(rf"refhost: the plan's charts cannot be written in .*charts \(the file is "
                        rf"too large {LIMIT}\); the estimates above stand, no chart was kept\n",
                        one_line(run)), run.stderr
    assert "recommended" in run.stdout
    assert list((runtime / "host-data" / "charts").iterdir()) == []


def test_a_report_that_cannot_be_written_leaves_the_session_saved_and_says_so(tmp_path):
    # The disk fills as the report takes its name: the records and the chart were written.
    hook = tmp_path / "hook"
    hook.mkdir()
    (hook / "sitecustomize.py").write_text(textwrap.dedent("""
        import errno, os
        _link = os.link
        def link(source, target, *args, **kwargs):
            if str(target).endswith(".eml"):
                raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
            return _link(source, target, *args, **kwargs)
        os.link = link
    """))
    runtime = tmp_path / "rt"
    run = refhost("play", *SMALL, "--runtime", runtime, env=env_with(hook))
    assert run.returncode == 1
    chart = runtime / "host-data" / "charts" / "Tollgrave-balance-001.png"
    assert one_line(run) == (f"refhost: session #1 is saved, but its report could not be written "
                             f"(the disk is full); kept: the chart {chart}\n")
    assert list((runtime / "host-data" / "outbox").iterdir()) == []
    history = refhost("history", "--runtime", runtime)
    assert "#1" in history.stdout and str(chart) in history.stdout


def test_a_note_that_cannot_be_added_after_the_save_leaves_the_session_and_says_so(tmp_path):
    # The disk fills once the session is saved: SQLite refuses the note of why it stopped.
    hook = tmp_path / "hook"
    hook.mkdir()
    (hook / "sitecustomize.py").write_text(textwrap.dedent("""
        import sqlite3
        from refhost.storage import records
        _note = records.Records.note
        def note(self, session_id, **notes):
            if "stop_reason" in notes:
                raise sqlite3.OperationalError("database or disk is full")
            return _note(self, session_id, **notes)
        records.Records.note = note
    """))
    runtime = tmp_path / "rt"
    run = refhost("play", *SMALL, "--no-chart", "--runtime", runtime, env=env_with(hook))
    assert run.returncode == 1
    report = runtime / "host-data" / "outbox" / "report-0001.eml"
    assert one_line(run) == (f"refhost: session #1 is saved, but its note of why it stopped could "
                             f"not be written (database or disk is full); kept: the report in "
                             f"{report}\n")
    assert re.search(r"\n  stopped +(?!the host cannot tell)", run.stdout)
