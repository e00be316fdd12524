"""Records that cannot take a session are refused in one line before it is played, and the check
leaves such a file exactly as it was; a save that fails anyway still keeps the report."""
import os
import re
import sqlite3

import pytest

from main_job_testing import refhost
from refhost import cli
from refhost.storage.records import SCHEMA_VERSION

SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20",
         "--seed", "3"]
OURS = """
    CREATE TABLE sessions (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, date TEXT,
        casino TEXT, strategy TEXT, base_unit, initial_balance, goal, final_balance,
        result TEXT, total_time TEXT{extra});
    CREATE TABLE balance_series (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL,
        session_id INTEGER REFERENCES sessions(id), length INTEGER NOT NULL, points TEXT NOT NULL);
"""


def make_db(path, script, version=0):
    path.parent.mkdir(parents=True, exist_ok=True)
    with sqlite3.connect(path) as con:
        con.executescript(script)
        con.execute(f"PRAGMA user_version = {version}")
    con.close()


def newer_version(db):
    make_db(db, OURS.format(extra=""), version=SCHEMA_VERSION + 1)
    return (f"were written by a newer version of the host (layout {SCHEMA_VERSION + 1}; this one "
            f"knows up to {SCHEMA_VERSION})")


def extra_not_null_column(db):
    make_db(db, OURS.format(extra=", player TEXT NOT NULL"))
    return "are not this host's (its table sessions has a column player this host does not know)"


def foreign_sessions_table(db):
    make_db(db, "CREATE TABLE sessions (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL);"
                "INSERT INTO sessions VALUES ('abc', 7);")
    return "are not this host's (its table sessions has no column id)"


def another_programs_database(db):
    make_db(db, "CREATE TABLE users (name TEXT); CREATE TABLE orders (id INTEGER);")
    return "are not this host's (it holds other tables: orders, users)"


def dangling_link(db):
    db.parent.mkdir(parents=True)
    db.symlink_to(db.parent / "moved-away.sqlite3")
    return f"are a symbolic link to nothing ({db.parent / 'moved-away.sqlite3'})"


def link_loop(db):
    db.parent.mkdir(parents=True)
    db.symlink_to(db.parent / "other.sqlite3")
    (db.parent / "other.sqlite3").symlink_to(db)
    return "cannot be used: a loop of symbolic links"


def files(folder):
    return {p: (os.readlink(p) if p.is_symlink() else p.read_bytes() if p.is_file() else None)
            for p in sorted(folder.rglob("*"))}


@pytest.mark.parametrize("fault", [newer_version, extra_not_null_column, foreign_sessions_table,
                                   another_programs_database, dangling_link, link_loop])
@pytest.mark.parametrize("command", ["play", None])
def test_records_that_cannot_take_a_session_are_refused_before_it_and_left_as_they_are(
        fault, command, tmp_path, capsys):
    runtime = tmp_path / "rt"
    db = runtime / "host-data" / "spindrel.sqlite3"
    words = fault(db)
    before = files(runtime)
    assert cli.main([*([command] if command else []), *SMALL, "--runtime", str(runtime)]) == 2
    out, err = capsys.readouterr()
    assert out == "" and err == f"refhost: error: the records {db} {words}\n"
    after = files(runtime)
    after.pop(runtime / ".refhost.lock")
    assert after == before


def test_a_read_only_records_file_is_refused_before_the_session(tmp_path, capsys, unwritable):
    runtime = tmp_path / "rt"
    db = runtime / "host-data" / "spindrel.sqlite3"
    assert cli.main(["play", *SMALL, "--no-chart", "--runtime", str(runtime)]) == 0
    capsys.readouterr()
    if os.geteuid() == 0:
        unwritable(db)      # chattr +i: read-only for root as well
    else:
        db.chmod(0o444)
    before = db.read_bytes()
    assert cli.main(["play", *SMALL, "--runtime", str(runtime)]) == 2
    out, err = capsys.readouterr()
    assert out == "" and err == (f"refhost: error: the records {db} cannot be used: attempt to "
                                 f"write a readonly database\n")
    assert db.read_bytes() == before
    assert len(list((runtime / "host-data" / "outbox").iterdir())) == 1


def test_records_another_program_keeps_locked_are_refused_at_once(tmp_path, capsys):
    runtime = tmp_path / "rt"
    db = runtime / "host-data" / "spindrel.sqlite3"
    make_db(db, OURS.format(extra=""))
    other = sqlite3.connect(db, isolation_level=None, check_same_thread=False)
    other.execute("BEGIN EXCLUSIVE")
    try:
        assert cli.main(["play", *SMALL, "--runtime", str(runtime)]) == 2
    finally:
        other.execute("ROLLBACK")
        other.close()
    out, err = capsys.readouterr()
    assert out == "" and err == (f"refhost: error: the records {db} cannot be used: another "
                                 f"program keeps it locked\n")
    assert not (runtime / "host-data" / "outbox").exists()


def test_records_of_an_older_layout_are_brought_up_to_date_with_their_sessions(tmp_path):
    runtime = tmp_path / "rt"
    db = runtime / "host-data" / "spindrel.sqlite3"
    make_db(db, OURS.format(extra="") + "INSERT INTO sessions VALUES (1, '2025-03-05T10:00:00', "
            "'05/03/2025', 'Evolution', 'Tollgrave', 0.5, 30, 4, 34.5, 'Won', '0:01:00');")
    run = refhost("play", *SMALL, "--no-chart", "--runtime", runtime)
    assert run.returncode == 0, run.stderr
    with sqlite3.connect(db) as con:
        assert con.execute("PRAGMA user_version").fetchone() == (SCHEMA_VERSION,)
        assert [r[0] for r in con.execute("SELECT id FROM sessions")] == [1, 2]
        assert "stop_reason" in {r[1] for r in con.execute("PRAGMA table_info(sessions)")}
    con.close()


def test_a_save_that_fails_anyway_keeps_the_report_and_says_what_was_kept(tmp_path):
    runtime = tmp_path / "rt"
    db = runtime / "host-data" / "spindrel.sqlite3"
    first = refhost("play", *SMALL, "--runtime", runtime)
    assert first.returncode == 0, first.stderr
    before = db.read_bytes()
    # Files may grow no larger than the records are now: the check's undone write fits in its
    # journal, the save's does not, nor the chart.
    run = refhost("play", *SMALL, "--runtime", runtime, file_size=len(before))
    assert run.returncode == 1
    report = runtime / "host-data" / "outbox" / "report-0002.eml"
    assert re.fullmatch(
        r"refhost: the session's record could not be saved \(disk I/O error \(this job may write "
        r"files of at most [\d,]+ bytes: ulimit -f\)\), nor its chart \(the file is too large "
        r"\(this job may write files of at most [\d,]+ bytes: ulimit -f\)\); kept: the report "
        rf"in {re.escape(str(report))}\n", run.stderr), run.stderr
    assert "Traceback" not in run.stdout and "cannot rollback" not in run.stderr
    assert "Tollgrave session report" in report.read_text()
    with sqlite3.connect(db) as con:
        assert con.execute("SELECT count(*) FROM sessions").fetchone() == (1,)
    con.close()
    assert [p.name for p in (runtime / "host-data" / "charts").iterdir()] == \
        ["Tollgrave-balance-001.png"]
