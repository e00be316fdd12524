"""Paths the job cannot use are refused in one line, before anything is played."""
import pytest

from main_job_testing import refhost

SMALL = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20",
         "--seed", "3"]


@pytest.mark.parametrize("command", ["play", "install", "history"])
def test_a_runtime_name_too_long_for_the_file_system_is_one_line(command, tmp_path):
    runtime = tmp_path / ("x" * 300)
    run = refhost(command, "--runtime", runtime)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr.count("\n") == 1 and "the name is too long" in run.stderr, run.stderr
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("command", ["play", "history", "serve"])
def test_an_empty_runtime_name_is_refused_rather_than_taken_for_the_current_folder(command,
                                                                                   tmp_path):
    run = refhost(command, "--runtime", "", cwd=tmp_path)
    assert (run.returncode, run.stdout) == (2, "")
    prog = "refhost serve" if command == "serve" else "refhost"
    assert run.stderr == f"{prog}: error: argument --runtime: must name a folder, not ''\n"
    assert list(tmp_path.iterdir()) == []


def test_a_settings_file_that_is_a_folder_is_refused_before_the_session(tmp_path):
    runtime = tmp_path / "rt"
    settings = runtime / "appdata" / "Marrowick_Roulette" / "form_data.txt"
    settings.mkdir(parents=True)
    run = refhost("play", *SMALL, "--runtime", runtime)
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == f"refhost: error: the settings file {settings} is not a file\n"
    assert not (runtime / "host-data").exists()
