"""A job killed halfway costs at most its work in progress: nothing partial appears under a final
name, and the next job on the folder clears what was left and puts back a UI moved aside."""
import signal
import subprocess
import sys
import textwrap

import pytest

from main_job_testing import env_with, refhost

SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20",
         "--seed", "3"]
OPTION = '<option value="Tollgrave">Tollgrave</option>'


def killed_at(tmp_path, when):
    """An environment whose Python kills itself (SIGKILL) when ``when(name, *args)`` holds for a
    call of os.<name>: a kill at an exact step of the job."""
    hook = tmp_path / "kill-hook"
    hook.mkdir(exist_ok=True)
    (hook / "sitecustomize.py").write_text(textwrap.dedent(f"""
        import os, signal
        def _when(name, *args):
            {when}
        for _name in ("rename", "link", "replace"):
            def _wrap(real, name=_name):
                def call(*args, **kwargs):
                    if _when(name, *map(str, args)):
                        os.kill(os.getpid(), signal.SIGKILL)
                    return real(*args, **kwargs)
                return call
            setattr(os, _name, _wrap(getattr(os, _name)))
    """))
    return env_with(hook)


def test_a_kill_between_the_two_renames_of_an_install_loses_no_page(tmp_path):
    runtime = tmp_path / "rt"
    assert refhost("install", "--runtime", runtime).returncode == 0
    page = runtime / "ui" / "index.html"
    page.write_text(page.read_text() + "<!-- edited -->\n")
    before = page.read_bytes()
    # Killed once the old UI is moved aside, before the new one takes its place.
    run = refhost("install", "--runtime", runtime, env=killed_at(
        tmp_path, "return name == 'rename' and '.ui-staging-' in args[0]"))
    assert run.returncode == -signal.SIGKILL
    assert not (runtime / "ui").exists() and list(runtime.glob(".ui-replaced-*"))
    # The next job, whatever it is, puts the page back and clears the staging folder.
    run = refhost("play", *SMALL, "--no-chart", "--runtime", runtime)
    assert run.returncode == 0, run.stderr
    assert f"refhost: the host UI an install had moved aside is back in {runtime / 'ui'}" \
        in run.stdout
    assert page.read_bytes() == before
    assert sorted(p.name for p in runtime.iterdir()) == [".refhost.lock", "appdata", "host-data",
                                                         "ui"]


def test_a_kill_after_the_swap_leaves_the_new_page_and_the_next_install_clears_the_old(tmp_path):
    runtime = tmp_path / "rt"
    assert refhost("install", "--runtime", runtime).returncode == 0
    # Killed as the old copy is about to be removed: a stale copy and a staging folder remain.
    (runtime / ".ui-replaced-0badc0de").mkdir()
    (runtime / ".ui-replaced-0badc0de" / "index.html").write_text("old")
    (runtime / ".ui-staging-abc123" / "ui").mkdir(parents=True)
    run = refhost("install", "--runtime", runtime)
    assert run.returncode == 0, run.stderr
    assert sorted(p.name for p in runtime.iterdir()) == [".refhost.lock", "ui"]
    assert (runtime / "ui" / "index.html").read_text().count(OPTION) == 1


@pytest.mark.parametrize("name, folder, extra", [
    ("report-0001.eml", "outbox", ["--no-chart"]),
    ("Tollgrave-balance-001.png", "charts", []),
])
def test_a_kill_while_a_report_or_chart_is_written_leaves_nothing_under_its_name(
        name, folder, extra, tmp_path):
    suffix = name[-4:]
    runtime = tmp_path / "rt"
    # Killed the moment the finished file would take its name.
    run = refhost("play", *SMALL, *extra, "--runtime", runtime, env=killed_at(
        tmp_path, f"return name in ('link', 'rename', 'replace') and args[-1].endswith('{suffix}')"
                  f" and '.partial-' not in args[-1]"))
    assert run.returncode == -signal.SIGKILL
    where = runtime / "host-data" / folder
    assert [p.name for p in where.iterdir() if not p.name.startswith(".partial-")] == []
    run = refhost("play", *SMALL, *extra, "--runtime", runtime)
    assert run.returncode == 0, run.stderr
    [made] = where.iterdir()
    assert made.name == name
    assert made.read_bytes().startswith(b"\x89PNG" if suffix == ".png" else b"Subject:")


def test_a_kill_in_the_middle_of_writing_a_file_leaves_no_part_of_it_under_its_name(tmp_path):
    # SIGXFSZ at its default kills the writer at the file size limit, halfway through the data.
    code = textwrap.dedent(f"""
        import resource, signal
        from refhost.storage import paths
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        paths.write_numbered({str(tmp_path)!r}, "report", ".eml", b"x" * 100_000, digits=4)
    """)
    run = subprocess.run([sys.executable, "-c", code], capture_output=True)
    assert run.returncode == -signal.SIGXFSZ
    assert not (tmp_path / "report-0001.eml").exists()
