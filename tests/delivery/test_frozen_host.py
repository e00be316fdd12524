"""The reference host frozen by scripts/freeze-host, as the real host ships: the first run installs
the strategy into the page bundled with the program, exactly as the unfrozen install edits its
copy, and plays and plans as `python -m refhost` does; the second run finds it installed and
edits nothing."""
import os
import re
import sys

import pytest

from delivery_testing import ROOT, run, script
from web_host_testing import WebHost

pytestmark = pytest.mark.delivery

ARGS = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4",
        "--loss", "20", "--progression", "2,3", "--seed", "4"]
EDITED = ("index.html", "scripts.js")
PAGE = (*EDITED, "session.js", "styles.css")


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    dist = tmp_path_factory.mktemp("dist")
    # Frozen as on a build machine, without a display.
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    done = script("freeze-host", "--dist", dist, env=env)
    assert done.returncode == 0, done.stderr
    assert os.listdir(dist) == ["refhost"]
    return dist / "refhost"


def page_of(folder):
    return {name: (folder / name).read_bytes() for name in PAGE}


@pytest.fixture(scope="module")
def frozen_runs(program, tmp_path_factory):
    bundle = program / "_internal"
    shipped = page_of(bundle)
    runtime = tmp_path_factory.mktemp("frozen-runtime")
    runs = []
    for _ in range(2):
        done = run([program / "refhost", *ARGS, "--runtime", runtime], cwd=runtime, timeout=600)
        assert done.returncode == 0, done.stderr
        runs.append((done.stdout, page_of(bundle)))
    assert not (runtime / "ui").exists(), "a frozen host edits its bundled page, not a copy"
    return bundle, shipped, runs


def section(out, name):
    text = out.split(f"== {name} ", 1)[1].split("\n== ", 1)[0]
    return re.sub(r"\(\d+\.\d s here\)", "", text)


def test_the_first_run_installs_into_the_bundled_page_as_the_unfrozen_install_does(
        frozen_runs, tmp_path):
    bundle, shipped, [(out, after), _] = frozen_runs
    assert shipped == page_of(ROOT / "host" / "ui")
    unfrozen = run([sys.executable, "-m", "refhost", "install", "--runtime", tmp_path],
                   cwd=tmp_path)
    assert unfrozen.returncode == 0, unfrozen.stderr
    assert after == page_of(tmp_path / "ui")
    assert after["styles.css"] == shipped["styles.css"]
    assert f"== install (host UI bundled in {bundle})" in out
    edits = re.findall(r"^  edit {4}(index\.html|scripts\.js): \+\d+ lines? after line \d+: (.*)$",
                       section(out, "install"), re.M)
    assert sorted(edits) == sorted([
        ("index.html", '<option value="Tollgrave">Tollgrave</option>'),
        ("index.html", '<div id="Tollgrave-progs-container" class="hidden">'),
        ("scripts.js", "function toggleTollgraveOptions() {"),
        ("scripts.js", "toggleTollgraveOptions();")])


def test_the_second_run_finds_the_strategy_installed_and_edits_nothing(frozen_runs):
    bundle, _, [(_, first), (out, second)] = frozen_runs
    assert second == first
    said = section(out, "install")
    for name in EDITED:
        assert f"Tollgrave is already installed in {bundle / name}; its entries there are not " \
               f"added again." in said
    assert re.findall(r"^  edit {4}(.*)$", said, re.M) == ["no edits were made"]


def test_the_frozen_program_plays_and_plans_as_python_m_refhost(frozen_runs, tmp_path):
    _, _, [(first, _), (second, _)] = frozen_runs
    unfrozen = run([sys.executable, "-m", "refhost", *ARGS, "--runtime", tmp_path], cwd=tmp_path,
                   timeout=600)
    assert unfrozen.returncode == 0, unfrozen.stderr
    def untimed(text):  # the chance map says how long it took
        return re.sub(r"in [\d.]+ m?s$", "", text, flags=re.M)
    for name in ("play", "plan"):
        assert untimed(section(first, name)) == untimed(section(unfrozen.stdout, name))
    assert section(second, "play") == section(first, "play")
    assert re.search(r"result +(Won|Lost|Table Limit|Tied) after \d+ bets", first)
    assert re.search(r"engine's pick +base unit [\d.]+ \(\d+\.\d\d% by Tollgrave_Optimal_Base_Unit\)",
                     first)
    assert re.search(r"recommended +base unit [\d.]+ for your progression \(\d+\.\d\d% chance", first)
    for label in ("balance chart", "plan chart", "records", "report e-mail"):
        assert re.search(rf"^  {label} +host-data/", section(first, "files"), re.M), label


def test_the_frozen_web_host_serves_the_bundled_page(frozen_runs, tmp_path):
    bundle, _, [_, (_, installed)] = frozen_runs
    host = WebHost(tmp_path, command=[bundle.parent / "refhost"])
    try:
        with host.client() as client:
            for path, name in (("/", "index.html"), ("/scripts.js", "scripts.js")):
                got = client.get(path)
                assert got.status_code == 200 and got.content == installed[name], path
        status, _, said = host.interrupt()
        assert status == 0, said
    finally:
        host.close()
    assert "Tollgrave is already installed" in said
    assert not (tmp_path / "ui").exists()


def test_freeze_host_stops_with_one_line_when_pyinstaller_fails_and_leaves_dist_as_it_was(
        tmp_path):
    dist = tmp_path / "dist"
    (dist / "refhost").mkdir(parents=True)
    (dist / "refhost" / "refhost").write_text("the program frozen before")
    done = script("freeze-host", "--dist", dist, "--", "--no-such-pyinstaller-option")
    assert done.returncode != 0
    lines = done.stderr.strip().splitlines()
    assert lines[-1] == "freeze-host: PyInstaller failed; its output is in build/freeze-host.log"
    assert all(line.startswith(("freeze-host: ", "[setup] ")) for line in lines), lines
    assert os.listdir(dist) == ["refhost"]
    assert os.listdir(dist / "refhost") == ["refhost"]
    assert (dist / "refhost" / "refhost").read_text() == "the program frozen before"


@pytest.mark.parametrize("options, why", [
    (["--onefile"], "a one-file program unpacks a fresh copy of its page at every start"),
    (["-F"], "a one-file program unpacks a fresh copy of its page at every start"),
    (["--icon", "app.ico", "--name", "other"], "the program is named refhost"),
    (["--distpath=/tmp/elsewhere"], "the program is made under build/ and moved into --dist DIR"),
])
def test_freeze_host_refuses_the_options_of_the_layout_it_fixes_in_one_line(options, why, tmp_path):
    dist = tmp_path / "dist"
    done = script("freeze-host", "--dist", dist, "--", *options)
    assert done.returncode != 0
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and lines[0].startswith("freeze-host: ") and why in lines[0], lines
    assert not dist.exists()
