"""python -m refhost check-host over the host modules that import finds: ours, a foreign one,
broken ones; and play, which refuses before the first round when the host lacks a name."""
import pytest

from host_makers_testing import BROKEN, FOREIGN, first_on_path, host_folder, refhost


def findings(done):
    return [line.removeprefix("check-host: ") for line in done.stderr.splitlines()[:-1]]


@pytest.mark.parametrize("host", ["the reference host", "a foreign host"])
def test_a_complete_host_passes(host, tmp_path):
    env = None if host == "the reference host" else first_on_path(FOREIGN)
    done = refhost("check-host", env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    assert done.stdout.splitlines()[-1] == (
        "check-host: the host is complete: 19 names, each callable with the engine's arguments")
    if host == "a foreign host":
        assert f"Spindrel  {FOREIGN / 'Spindrel.py'}" in done.stdout


def test_a_broken_host_is_refused_naming_each_finding(tmp_path):
    done = refhost("check-host", env=first_on_path(BROKEN), cwd=tmp_path)
    assert done.returncode == 1
    assert findings(done) == [
        "Spindrel.is_light cannot take the engine's 2 arguments (too many positional arguments)",
        "Spindrel.mute is not callable (it is a bool)",
        "Spindrel.get_base_units is missing",
        "Quantara.spin_wheel cannot take the engine's 0 arguments "
        "(missing a required argument: 'pockets')",
        "Veltrace.LiveGraph(...).keep_alive is missing",
    ]
    assert done.stderr.splitlines()[-1] == (
        "check-host: 5 findings; the engine would fail where it first calls one of these")


@pytest.mark.parametrize("module, text, finding", [
    ("Spindrel", "def is_light(casino, table):\n    return False\n", "Spindrel.mute is missing"),
    ("Spindrel", "raise ImportError('no table reader here')\n",
     "Spindrel cannot be imported (ImportError: no table reader here)"),
    ("Veltrace", "LiveGraph = 'a chart'\n", "Veltrace.LiveGraph is not callable (it is a str)"),
    ("Veltrace", "def LiveGraph(*args):\n    return None\n", None),
    ("Spindrel", None, "Spindrel.send_email cannot take the engine's 11 arguments and the keyword "
                       "from_addr (got an unexpected keyword argument 'from_addr')"),
])
def test_each_kind_of_fault_is_named(module, text, finding, tmp_path):
    """One module replaced in the foreign host; a factory that takes *args fits (its chart is
    not a class, so its methods cannot be checked before a session)."""
    if text is None:  # send_email without from_addr
        source = (FOREIGN / "Spindrel.py").read_text()
        text = source.replace(", from_addr: str | None = None", "")
        assert text != source
    folder = host_folder(tmp_path, FOREIGN, **{module: text})
    done = refhost("check-host", env=first_on_path(folder), cwd=tmp_path)
    if finding is None:
        assert done.returncode == 0, done.stderr
        return
    assert done.returncode == 1
    assert finding in findings(done)


def test_check_host_takes_no_options(tmp_path):
    done = refhost("check-host", "--seed", "3", cwd=tmp_path)
    assert done.returncode == 2
    assert done.stderr == "refhost: error: check-host takes no arguments: --seed 3\n"


def test_play_refuses_before_the_first_round_naming_what_is_missing(tmp_path):
    """The reference host's Spindrel and Quantara with a foreign Veltrace whose chart has no
    keep_alive: the engine would call it after the first bet."""
    folder = host_folder(tmp_path, None, Veltrace=(BROKEN / "Veltrace.py").read_text())
    runtime = tmp_path / "runtime"
    done = refhost("play", "--runtime", runtime, "--seed", "3", env=first_on_path(folder),
                   cwd=tmp_path)
    assert done.returncode == 2, done.stderr
    assert done.stderr == (
        "refhost: error: the host modules cannot serve the engine: Veltrace.LiveGraph(...)."
        "keep_alive is missing; nothing was played (python -m refhost check-host)\n")
    assert "round" not in done.stdout and "== play" not in done.stdout
    # Nothing handed to the engine, nothing saved.
    assert not (runtime / "appdata" / "Marrowick_Roulette" / "form_data.txt").exists()
    assert not list(runtime.rglob("*.sqlite3"))
