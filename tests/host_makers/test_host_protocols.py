"""The Protocols the engine's stubs ship for a host's modules (SpindrelHost, QuantaraHost,
VeltraceHost), as a host maker uses them: mypy over the installed stubs passes the foreign host,
whose functions take *args or Any in places, and objects to each broken module of broken_host."""
import re
import subprocess
import sys

import pytest

from host_makers_testing import BROKEN, FOREIGN

# mypy is a compiled program: it stays out of the run under the sanitizers' preloaded runtimes.
pytestmark = pytest.mark.delivery


def mypy(folder):
    return subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", "/dev/null", "typed_modules.py"], cwd=folder,
                          capture_output=True, text=True, timeout=300)


def test_a_complete_host_types_against_the_protocols():
    checked = mypy(FOREIGN)
    assert checked.returncode == 0, checked.stdout
    assert checked.stdout.startswith("Success: no issues found")


def test_each_broken_module_is_an_error_naming_its_faults():
    checked = mypy(BROKEN)
    assert checked.returncode == 1, checked.stdout
    mistakes = [n for n, line in enumerate((BROKEN / "typed_modules.py").read_text().splitlines(), 1)
                if "# MISTAKE" in line]
    errors = [line for line in checked.stdout.splitlines() if ": error: " in line]
    assert [int(line.split(":")[1]) for line in errors] == mistakes, checked.stdout
    assert all("[assignment]" in line for line in errors)
    notes = {}
    for line in checked.stdout.splitlines():
        found = re.match(r"typed_modules\.py:(\d+): note: (.*)", line)
        if found:
            notes.setdefault(int(found[1]), []).append(found[2])
    spindrel, quantara, veltrace = ("\n".join(notes[n]) for n in mistakes)
    # A missing name, a name that is no function, a wrong arity (or a wrong return type).
    assert "get_base_units" in spindrel and 'mute: expected "Callable[[str, Any], object]"' in spindrel
    assert "def is_light(casino: str) -> bool" in spindrel
    assert "def spin_wheel(pockets: int) -> int" in quantara
    assert "def LiveGraph(title: str, name: str, icon_path: str, initial_balance: float) -> LiveGraph" \
        in veltrace


def test_a_wrong_return_type_is_an_error(tmp_path):
    """result_check answering a str, alone: mypy names the member and both signatures."""
    for name in ("Quantara", "Veltrace", "typed_modules"):
        (tmp_path / f"{name}.py").write_text((FOREIGN / f"{name}.py").read_text())
    source = (FOREIGN / "Spindrel.py").read_text()
    broken = source.replace("def result_check(casino: str, table: str, i: int) -> int:\n    return 7",
                            "def result_check(casino: str, table: str, i: int) -> str:\n    return '7'")
    assert broken != source
    (tmp_path / "Spindrel.py").write_text(broken)
    checked = mypy(tmp_path)
    assert checked.returncode == 1, checked.stdout
    assert "def result_check(str, Any, int, /) -> int" in checked.stdout
    assert "def result_check(casino: str, table: str, i: int) -> str" in checked.stdout
