"""The wheel as a host maker gets it: built and repaired by scripts/build-wheel, gathered with its dependencies by
scripts/wheelhouse, installed offline into a fresh virtual environment on a PATH without a
compiler, away from this tree; there both modules work as the development build does, mypy reads
their stubs, and a host frozen with PyInstaller and no flags finds all that the modules import."""
import os
import re
import shutil
import sys
import tarfile
import zipfile

import pytest

from delivery_testing import (HERE, ROOT, base_python, display_env, host_tree, last_json_line,
                              run, script, toolbox_without_compilers)

pytestmark = pytest.mark.delivery


def host_env(toolbox, **extra):
    """The environment of a host maker's machine: the toolbox without compilers as its PATH."""
    return {"PATH": str(toolbox), "HOME": os.environ.get("HOME", "/root"), **extra}


ABI = "cp%d%d" % sys.version_info[:2]
SUFFIX = f".cpython-{ABI[2:]}-x86_64-linux-gnu.so"
# What this builder's gcc 12 and libstdc++ give, with the symbols of libstdc++ 11 and newer kept
# out (common/throw_bad_array_new_length.cpp, core/round2.cpp): the C++11 std::string of
# GLIBCXX_3.4.21 sets the floor.
PLATFORM = "manylinux_2_24_x86_64"
# The tag the wheel carries: the floor of the whole install, numpy's and Pillow's wheels among it.
TAG = "manylinux_2_28_x86_64"
# The newest symbol versions a module may need: those of manylinux_2_28 (RHEL 8 and its rebuilds,
# Debian 11, Ubuntu 20.04).
CEILINGS = {"GLIBC": (2, 28), "GLIBCXX": (3, 4, 25), "CXXABI": (1, 3, 11), "GCC": (7, 0, 0)}
MODULES = ("Tollgrave", "Add_strategy_Tollgrave", "tollgrave_odds")
# A release folder gathered from other builders, and this builder's older wheel.
OTHERS = [f"tollgrave-0.1.0-{ABI}-{ABI}-musllinux_1_2_x86_64.whl",
          "tollgrave-0.1.0-cp312-cp312-macosx_11_0_arm64.whl",
          f"tollgrave-0.1.0-cp311-cp311-{TAG}.whl",
          "tollgrave-0.1.0.tar.gz"]
OLDER = f"tollgrave-0.0.9-{ABI}-{ABI}-{TAG}.whl"


@pytest.fixture(scope="module")
def toolbox(tmp_path_factory):
    return toolbox_without_compilers(tmp_path_factory.mktemp("toolbox"))


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    """The wheel for this interpreter, built into a release folder that holds other builders'
    artifacts: only the older wheel with the same tags goes."""
    dist = tmp_path_factory.mktemp("dist")
    for name in (*OTHERS, OLDER):
        (dist / name).write_bytes(b"another builder's " + name.encode())
    built = script("build-wheel", "--python", base_python(), "--dist", dist)
    assert built.returncode == 0, built.stderr
    made = f"tollgrave-0.1.0-{ABI}-{ABI}-{TAG}.whl"
    assert sorted(os.listdir(dist)) == sorted([*OTHERS, made])
    for name in OTHERS:
        assert (dist / name).read_bytes() == b"another builder's " + name.encode()
    return dist / made


@pytest.fixture(scope="module")
def wheelhouse(wheel, tmp_path_factory):
    """What scripts/wheelhouse gathers: the wheel, a wheel of each dependency (those PyPI has only
    as source built here), PyInstaller and mypy."""
    house = tmp_path_factory.mktemp("wheelhouse")
    made = script("wheelhouse", "--python", base_python(), "--wheels", wheel.parent,
                  "--dist", house, "--", "pyinstaller", "mypy")
    assert made.returncode == 0, made.stderr
    assert {p.suffix for p in house.iterdir()} == {".whl"}
    return house


@pytest.fixture(scope="module")
def fresh_venv(wheelhouse, toolbox, tmp_path_factory):
    """A new environment with the wheel, its dependencies, PyInstaller and mypy, installed
    offline from the wheelhouse, with no compiler on PATH and the working folder far from this
    tree."""
    house = wheelhouse
    venv = tmp_path_factory.mktemp("host-venv")
    created = run([base_python(), "-m", "venv", venv])
    assert created.returncode == 0, created.stderr
    env = host_env(toolbox, PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1")
    installed = run([venv / "bin" / "python", "-m", "pip", "install", "-q", "--no-index",
                     "--only-binary", ":all:", "--find-links", house, "tollgrave", "pyinstaller",
                     "mypy"],
                    env=env, cwd=tmp_path_factory.mktemp("elsewhere"))
    assert installed.returncode == 0, installed.stderr
    return venv


def test_the_wheel_is_manylinux_and_holds_the_modules_the_stubs_the_hooks_and_the_licence(
        wheel):
    with zipfile.ZipFile(wheel) as z:
        names = [n for n in z.namelist() if not n.endswith("/")]
        info = next(n for n in names if n.endswith(".dist-info/WHEEL")).rsplit("/", 1)[0]
        tags = [line.split(": ", 1)[1] for line in z.read(f"{info}/WHEEL").decode().splitlines()
                if line.startswith("Tag: ")]
        points = z.read(f"{info}/entry_points.txt")
        metadata = z.read(f"{info}/METADATA").decode()
        licence = z.read(f"{info}/licenses/LICENSE")
    assert tags == [f"{ABI}-{ABI}-{TAG}"]
    top = {n.split("/")[0] for n in names if not n.split("/")[0].endswith(".dist-info")}
    # Extension modules, their stub packages and the hooks: no folder of grafted libraries.
    assert top == {*(m + SUFFIX for m in MODULES), *(m + "-stubs" for m in MODULES),
                   "_tollgrave_pyinstaller"}
    assert {n for n in names if "-stubs/" in n} == {f"{m}-stubs/__init__.pyi" for m in MODULES}
    assert {n for n in names if n.startswith("_tollgrave_pyinstaller/")} == {
        "_tollgrave_pyinstaller/__init__.py", "_tollgrave_pyinstaller/hook-Tollgrave.py",
        "_tollgrave_pyinstaller/hook-Add_strategy_Tollgrave.py"}
    assert points.decode().split() == ["[pyinstaller40]", "hook-dirs", "=",
                                       "_tollgrave_pyinstaller:get_hook_dirs"]
    assert licence == (ROOT / "LICENSE").read_bytes() and licence.startswith(b"MIT License")
    fields = re.findall(r"^([\w-]+): (.*)$", metadata.split("\n\n", 1)[0], re.M)
    assert ("License-Expression", "MIT") in fields and ("License-File", "LICENSE") in fields
    # The range CMake takes (find_package(Python 3.12...<3.14)), so pip on 3.14 starts no build.
    [python_range] = [v for k, v in fields if k == "Requires-Python"]
    assert set(python_range.split(",")) == {">=3.12", "<3.14"}
    # The tests' requirements are a dependency group of this tree, not an extra anyone installs.
    assert not [v for k, v in fields if k == "Provides-Extra" or "extra ==" in v]
    assert ("Description-Content-Type", "text/markdown") in fields
    assert metadata.split("\n\n", 1)[1].startswith("# Tollgrave")
    requires = [v for k, v in fields if k == "Requires-Dist"]
    assert len(requires) == 5 and all(">=" in r for r in requires), requires

    shown = run([ROOT / "build" / "wheel-tools" / "bin" / "auditwheel", "show", wheel])
    assert shown.returncode == 0, shown.stderr
    text = " ".join(shown.stdout.split())
    assert f'consistent with the following platform tag: "{PLATFORM}"' in text
    # Only libraries the policy lets a wheel take from the system, and none grafted in.
    assert "external shared libraries are required" not in text
    assert "system-provided shared libraries" in text


@pytest.mark.skipif(not shutil.which("objdump"), reason="no objdump")
def test_no_module_needs_a_symbol_newer_than_manylinux_2_28_has(wheel, tmp_path):
    with zipfile.ZipFile(wheel) as z:
        z.extractall(tmp_path, [m + SUFFIX for m in MODULES])
    for module in MODULES:
        dumped = run(["objdump", "-T", tmp_path / (module + SUFFIX)])
        assert dumped.returncode == 0, dumped.stderr
        needed = re.findall(r"\((GLIBC|GLIBCXX|CXXABI|GCC)_([\d.]+)\)\s+(\S+)", dumped.stdout)
        assert needed
        newer = [(f"{name}_{version}", symbol) for name, version, symbol in needed
                 if tuple(map(int, version.split("."))) > CEILINGS[name]]
        assert newer == [], module


def glibc_floor(platform):
    """The oldest glibc a wheel's platform tag installs on; None for a tag that names none."""
    legacy = {"manylinux1": (2, 5), "manylinux2010": (2, 12), "manylinux2014": (2, 17)}
    found = re.fullmatch(r"manylinux_(\d+)_(\d+)_\w+", platform)
    if found:
        return int(found[1]), int(found[2])
    return legacy.get(platform.rsplit("_", 2)[0] if platform.startswith("manylinux") else "")


def test_no_wheel_of_the_wheelhouse_needs_a_newer_glibc_than_the_wheels_tag(wheelhouse):
    ours = glibc_floor(TAG)
    assert ours == (2, 28)
    needs = {}
    for path in wheelhouse.iterdir():
        # name-version(-build)-python-abi-platform.whl; a platform may hold several, dot-separated.
        platforms = path.name.removesuffix(".whl").split("-")[-1].split(".")
        floors = [f for f in map(glibc_floor, platforms) if f is not None]
        if floors:
            needs[path.name] = min(floors)
        else:
            # Pure Python (any) or built on this machine (linux_x86_64, evdev).
            assert platforms in (["any"], ["linux_x86_64"]), path.name
    assert any(name.startswith("numpy-") for name in needs), needs
    assert {name: floor for name, floor in needs.items() if floor > ours} == {}


def test_mypy_finds_the_stubs_and_reports_a_host_scripts_type_mistakes(fresh_venv, toolbox,
                                                                        tmp_path):
    script_path = tmp_path / "typed_host.py"
    shutil.copy2(HERE / "typed_host.py", script_path)
    checked = run([fresh_venv / "bin" / "python", "-m", "mypy", "--no-incremental",
                   "--strict", "--hide-error-context", script_path.name],
                  cwd=tmp_path, env=host_env(toolbox))
    lines = checked.stdout.splitlines()
    mistakes = [n for n, line in enumerate(script_path.read_text().splitlines(), 1)
                if "# MISTAKE" in line]
    errors = [line for line in lines if ": error: " in line]
    assert checked.returncode == 1, checked.stdout + checked.stderr
    assert [int(line.split(":")[1]) for line in errors] == mistakes, lines
    assert "[assignment]" in errors[0] and "[arg-type]" in errors[1], errors
    notes = [line.split("Revealed type is ", 1)[1] for line in lines if "Revealed type" in line]
    assert notes == ["\"Literal['yes'] | Literal['no']\"", '"float"'], lines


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
        version = "%d.%d" % sys.version_info[:2]
        assert path.startswith(str(fresh_venv / "lib" / f"python{version}" / "site-packages"))
    assert dev_run["compilers"], "the run in this tree should see the machine's compilers"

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


@pytest.mark.parametrize("case", ["not CPython 3.12 or 3.13", "a failing build"])
def test_build_wheel_stops_with_one_line_and_leaves_dist_as_it_was(case, tmp_path):
    dist = tmp_path / "dist"
    dist.mkdir()
    (dist / OLDER).write_bytes(b"the old one")
    before = {p.name: p.read_bytes() for p in dist.iterdir()}
    leftovers = set((ROOT / "build").glob("build-wheel.*"))
    if case == "not CPython 3.12 or 3.13":
        args = ["--python", "/bin/sh"]
        expected = re.escape("build-wheel: /bin/sh is not a CPython 3.12 or 3.13")
    else:
        args = ["--python", base_python(), "-C", "cmake.define.CMAKE_CXX_FLAGS=-fno-such-option-anywhere"]
        # The log of this configuration's own build folder, named by its settings.
        expected = (f"build-wheel: building the {ABI} wheel failed; its output is in "
                    rf"build/wheel-{ABI}-[0-9a-f]{{8}}\.log")
    done = script("build-wheel", "--dist", dist, *args)
    assert done.returncode != 0
    lines = done.stderr.strip().splitlines()
    # The one line says what went wrong; any line before it is the script's own progress note.
    assert re.fullmatch(expected, lines[-1]), lines
    assert all(line.startswith("build-wheel: ") for line in lines), lines
    assert {p.name: p.read_bytes() for p in dist.iterdir()} == before
    assert set((ROOT / "build").glob("build-wheel.*")) - leftovers <= {
        ROOT / "build" / "build-wheel.log"}


def test_the_sdist_carries_the_licence(tmp_path):
    built = run([sys.executable, "-c", "import sys; from scikit_build_core.build import build_sdist; "
                 "print(build_sdist(sys.argv[1]))", tmp_path], cwd=ROOT)
    assert built.returncode == 0, built.stderr
    sdist = tmp_path / built.stdout.split()[-1]
    with tarfile.open(sdist) as tar:
        top = sdist.name.removesuffix(".tar.gz")
        licence = tar.extractfile(f"{top}/LICENSE").read()
        info = tar.extractfile(f"{top}/PKG-INFO").read().decode()
    assert licence == (ROOT / "LICENSE").read_bytes()
    head = info.split("\n\n", 1)[0].splitlines()
    assert "License-Expression: MIT" in head and "License-File: LICENSE" in head
