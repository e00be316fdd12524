"""The wheel as a host maker gets it: built and repaired by scripts/build-wheel, installed into a
fresh virtual environment on a PATH without a compiler, away from this tree; there both modules
work as the development build does, and a host frozen with PyInstaller and no flags finds all
that the modules import."""
import os
import shutil
import sys
import zipfile

import pytest

from delivery_testing import (HERE, ROOT, base_python, display_env, host_tree, last_json_line,
                              run, script, toolbox_without_compilers)

pytestmark = pytest.mark.delivery


def host_env(toolbox, **extra):
    """The environment of a host maker's machine: the toolbox without compilers as its PATH."""
    return {"PATH": str(toolbox), "HOME": os.environ.get("HOME", "/root"), **extra}


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    dist = tmp_path_factory.mktemp("dist")
    built = script("build-wheel", "--dist", dist)
    assert built.returncode == 0, built.stderr
    wheels = list(dist.glob("*.whl"))
    assert len(wheels) == 1 and sorted(os.listdir(dist)) == [wheels[0].name]
    return wheels[0]


@pytest.fixture(scope="module")
def toolbox(tmp_path_factory):
    return toolbox_without_compilers(tmp_path_factory.mktemp("toolbox"))


@pytest.fixture(scope="module")
def fresh_venv(wheel, toolbox, tmp_path_factory):
    """A new environment with the wheel, its dependencies and PyInstaller, installed offline
    from a folder of wheels, with no compiler on PATH and the working folder far from this tree.
    The dependencies' wheels are the host's business and are made beforehand (evdev, which
    pynput needs on Linux, comes from PyPI only as source)."""
    house = tmp_path_factory.mktemp("wheelhouse")
    made = run([sys.executable, "-m", "pip", "wheel", "-q", "--disable-pip-version-check",
                "--wheel-dir", house, wheel, "pyinstaller"])
    assert made.returncode == 0, made.stderr
    venv = tmp_path_factory.mktemp("host-venv")
    created = run([base_python(), "-m", "venv", venv])
    assert created.returncode == 0, created.stderr
    env = host_env(toolbox, PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1")
    installed = run([venv / "bin" / "python", "-m", "pip", "install", "-q", "--no-index",
                     "--only-binary", ":all:", "--find-links", house, "tollgrave", "pyinstaller"],
                    env=env, cwd=tmp_path_factory.mktemp("elsewhere"))
    assert installed.returncode == 0, installed.stderr
    return venv


def test_the_wheel_is_manylinux_and_holds_the_modules_the_stubs_and_the_hooks(wheel):
    with zipfile.ZipFile(wheel) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        info = next(n for n in names if n.endswith(".dist-info/WHEEL"))
        tags = [line.split(": ", 1)[1] for line in z.read(info).decode().splitlines()
                if line.startswith("Tag: ")]
        points = z.read(next(n for n in names if n.endswith(".dist-info/entry_points.txt")))
    platform = wheel.name[:-len(".whl")].rsplit("-", 1)[1]
    assert platform.startswith("manylinux_") and platform.endswith("_x86_64")
    assert tags == [f"cp312-cp312-{platform}"]
    top = {n.split("/")[0] for n in names if not n.split("/")[0].endswith(".dist-info")}
    assert {"Tollgrave.cpython-312-x86_64-linux-gnu.so", "Tollgrave.pyi",
            "Add_strategy_Tollgrave.cpython-312-x86_64-linux-gnu.so",
            "tollgrave_odds.cpython-312-x86_64-linux-gnu.so", "tollgrave_odds.pyi",
            "_tollgrave_pyinstaller"} <= top
    # Extension modules, their stubs and the hooks: no folder of grafted libraries.
    assert all(t.endswith((".cpython-312-x86_64-linux-gnu.so", ".pyi")) for t in top
               if t != "_tollgrave_pyinstaller"), top
    assert {n for n in names if n.startswith("_tollgrave_pyinstaller/")} == {
        "_tollgrave_pyinstaller/__init__.py", "_tollgrave_pyinstaller/hook-Tollgrave.py",
        "_tollgrave_pyinstaller/hook-Add_strategy_Tollgrave.py"}
    assert points.decode().split() == ["[pyinstaller40]", "hook-dirs", "=",
                                       "_tollgrave_pyinstaller:get_hook_dirs"]

    shown = run([ROOT / "build" / "wheel-tools" / "bin" / "auditwheel", "show", wheel])
    assert shown.returncode == 0, shown.stderr
    text = " ".join(shown.stdout.split())
    assert f'consistent with the following platform tag: "{platform}"' in text
    # Only libraries the policy lets a wheel take from the system, and none grafted in.
    assert "external shared libraries are required" not in text
    assert "system-provided shared libraries" in text


def test_installed_without_a_compiler_both_modules_work_as_the_development_build(
        fresh_venv, toolbox, tmp_path):
    def probe(python, folder, pythonpath, env_base):
        folder.mkdir()
        shutil.copytree(ROOT / "host" / "ui", folder / "ui")
        shutil.copy2(HERE / "engine_probe.py", folder / "engine_probe.py")
        env = {**env_base, **display_env()}
        if pythonpath is not None:
            env["PYTHONPATH"] = str(pythonpath)
        done = run([python, folder / "engine_probe.py", folder], cwd=folder, env=env)
        assert done.returncode == 0, done.stderr
        return last_json_line(done.stdout)

    hosts = host_tree(tmp_path / "host-maker")
    wheel_run = probe(fresh_venv / "bin" / "python", tmp_path / "wheel", hosts,
                      host_env(toolbox))
    # The development run takes the host from .venv, where it is installed.
    dev_run = probe(sys.executable, tmp_path / "dev", None, dict(os.environ))

    # The wheel's modules, not this tree's, on a machine without a compiler.
    assert wheel_run["compilers"] == [] and wheel_run["prefix"] == str(fresh_venv)
    for path in wheel_run["modules"].values():
        assert path.startswith(str(fresh_venv / "lib" / "python3.12" / "site-packages"))
    assert dev_run["compilers"], "the development run should see the compiler that built it"

    # The same values and types from the nine functions, the same edits to the page.
    assert wheel_run["results"] == dev_run["results"]
    assert wheel_run["results"]["Tollgrave_Strategy"]["result"][1] in (
        "Won", "Lost", "Table Limit", "Tied")
    assert wheel_run["results"]["settings emptied"] == ["bool", True]
    assert wheel_run["installer"]["edited"] == dev_run["installer"]["edited"]
    assert wheel_run["installer"]["base_path"] == str(tmp_path / "wheel" / "ui")
    assert wheel_run["installer"]["options"] == 1
    for name in ("index.html", "scripts.js"):
        assert (tmp_path / "wheel" / "ui" / name).read_bytes() != \
            (ROOT / "host" / "ui" / name).read_bytes()


def test_a_host_frozen_without_flags_finds_every_module_the_two_modules_import(
        fresh_venv, toolbox, tmp_path):
    app = host_tree(tmp_path / "app")
    shutil.copy2(HERE / "plugin_host.py", app / "plugin_host.py")
    # A build machine has no display: pynput cannot then be imported to list its back-ends,
    # so only the hook names them.
    frozen = run([fresh_venv / "bin" / "pyinstaller", "--noconfirm", "plugin_host.py"],
                 cwd=app, env=host_env(toolbox))
    assert frozen.returncode == 0, frozen.stderr[-3000:]
    program = app / "dist" / "plugin_host" / "plugin_host"

    env = host_env(toolbox, TOLLGRAVE_SEED="5", **display_env())
    ran = run([program], cwd=tmp_path, env=env)
    assert ran.returncode == 0, ran.stderr
    got = last_json_line(ran.stdout)
    unfrozen = run([fresh_venv / "bin" / "python", app / "plugin_host.py"], cwd=tmp_path, env=env)
    assert unfrozen.returncode == 0, unfrozen.stderr
    expected = last_json_line(unfrozen.stdout)

    assert got.pop("frozen") is True and expected.pop("frozen") is False
    assert got.pop("installer looked in") == str(program.parent / "_internal")
    expected.pop("installer looked in")
    assert got == expected
    assert got["mouse back-end"] == "pynput.mouse._xorg"
    assert got["keyboard back-end"] == "pynput.keyboard._xorg"
    assert got["host modules"] == ["Spindrel", "Quantara", "Veltrace"]


@pytest.mark.parametrize("case", ["no compiler", "a failing build"])
def test_build_wheel_stops_with_one_line_and_leaves_dist_as_it_was(case, toolbox, tmp_path):
    dist = tmp_path / "dist"
    dist.mkdir()
    (dist / "tollgrave-0.0.9-cp312-cp312-manylinux_2_34_x86_64.whl").write_bytes(b"the old one")
    before = {p.name: p.read_bytes() for p in dist.iterdir()}
    leftovers = set((ROOT / "build").glob("build-wheel.*"))
    if case == "no compiler":
        env = host_env(toolbox, PYTHON=str(base_python()))
        args, expected = [], "build-wheel: no C++ compiler (c++ or g++) on PATH; install one " \
                             "(apt-get install g++) or set CXX"
    else:
        env = dict(os.environ)
        args = ["-C", "cmake.define.CMAKE_CXX_FLAGS=-fno-such-option-anywhere"]
        expected = "build-wheel: building the wheel failed; its output is in build/build-wheel.log"
    done = script("build-wheel", "--dist", dist, *args, env=env)
    assert done.returncode != 0
    lines = done.stderr.strip().splitlines()
    # The one line says what went wrong; any line before it is the script's own progress note.
    assert lines[-1] == expected
    assert all(line.startswith("build-wheel: ") for line in lines), lines
    assert {p.name: p.read_bytes() for p in dist.iterdir()} == before
    assert set((ROOT / "build").glob("build-wheel.*")) - leftovers <= {
        ROOT / "build" / "build-wheel.log"}
