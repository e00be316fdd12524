"""The Python-free core (core/), built on its own by tests/core's CMake project into a probe
program, its ctest cases run, and the probe checked against CPython's own arithmetic and the
plain-Python model of the odds: what it computes needs no interpreter, and is what the
interpreter computes."""
import random
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "odds"))
import odds_model

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
CORE = ROOT / "core"


def build_tool(name):
    """The set-up's own CMake and Ninja (beside this interpreter), else the system's."""
    beside = Path(sys.executable).with_name(name)
    return str(beside) if beside.exists() else shutil.which(name)


@pytest.fixture(scope="module")
def core_build(tmp_path_factory):
    """tests/core's CMake project (the core's sources and headers, no Python), configured and built."""
    cmake, ninja = build_tool("cmake"), build_tool("ninja")
    if not cmake or not (shutil.which("g++") or shutil.which("c++")):
        pytest.skip("no CMake or no C++ compiler to build the core's probe")
    build = tmp_path_factory.mktemp("core-build")
    generator = ["-G", "Ninja", f"-DCMAKE_MAKE_PROGRAM={ninja}"] if ninja else []
    for step in ([cmake, "-S", str(HERE), "-B", str(build), *generator], [cmake, "--build", str(build)]):
        done = subprocess.run(step, capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
    return build


def test_the_cores_own_tests_pass_under_ctest(core_build):
    ctest = build_tool("ctest")
    done = subprocess.run([ctest, "--test-dir", str(core_build), "--output-on-failure"], capture_output=True,
                          text=True)
    assert done.returncode == 0 and "100% tests passed" in done.stdout, done.stdout + done.stderr


@pytest.fixture(scope="module")
def probe(core_build):
    process = subprocess.Popen([str(core_build / "core_probe")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True)

    def ask(*words):
        process.stdin.write(" ".join(map(str, words)) + "\n")
        process.stdin.flush()
        return process.stdout.readline().split()

    yield ask
    process.stdin.close()
    process.wait(timeout=10)


def test_the_core_holds_no_python():
    for path in CORE.iterdir():
        if path.suffix in (".hpp", ".cpp"):
            text = path.read_text()
            assert "Python.h" not in text and "py_ref" not in text and "Py" not in text.replace("Python", ""), path


def doubles_to_round():
    rng = random.Random(20)
    values = [0.125, 0.375, -0.125, 2.675, 1.005, -0.001, 0.0, -0.0, 1e-300, 5e-324,
              1125899906842624 / 100 + 0.005, 2 ** 50 / 100, 2 ** 52 - 0.5, 2.0 ** 52, 1e15 + 0.125, 1e22,
              float("inf"), float("-inf")]
    for exponent in range(-12, 17):
        for _ in range(40):
            values.append(rng.uniform(-1, 1) * 10 ** exponent)
            values.append(rng.randrange(-10 ** 6, 10 ** 6) / 1000 + 0.0005 * rng.choice((-1, 1)))
    for _ in range(200):  # halves at two decimals, where what the product lost decides
        values.append((rng.randrange(1, 10 ** 12) + 0.5) / 100)
        values.append(rng.uniform(1.1e13, 4.5e15))
    return values


def test_round2_is_pythons_round(probe):
    for x in map(float, doubles_to_round()):
        got = float.fromhex(probe("round2", x.hex())[0])
        want = round(x, 2)
        assert got == want and str(got) == str(want), x


@pytest.mark.parametrize("args", [(1, 100, 10, 50), (0.5, 200, 20, 100), (2, 1000, 100, 500), (0.2, 20, 5, 10)])
def test_simulator_chain_against_the_model(probe, args):
    u, ib, goal, ml = args
    win, spins, states = probe("simulator", float(u), int(isinstance(u, int)), ib, goal, ml)
    model = odds_model.simulator_odds(*args)
    assert int(states) == model["states"]
    assert float(win) == pytest.approx(float(model["win"]), rel=1e-12)
    assert float(spins) == pytest.approx(float(model["expected_spins"]), rel=1e-12)


@pytest.mark.parametrize("args", [
    (1, 100, 10, 50, [2, 3], 100),
    (0.5, 40, 10, 20, [1], 3),          # multipliers of 1: cycles back to the peak
    (2, 300, 60, 100, [3, 1, 2], 50),   # a table limit that stops the progression
])
def test_session_chain_against_the_model(probe, args):
    u, ib, goal, ml, progression, limit = args
    answer = probe("session", float(u), int(isinstance(u, int)), ib, goal, ml, limit,
                   ",".join(map(str, progression)))
    won, lost, table_limit, tied, bets, balance, states = answer
    model = odds_model.session_odds(*args)
    assert int(states) == model["states"]
    for got, key in [(won, "won"), (lost, "lost"), (table_limit, "table_limit"), (tied, "tied"),
                     (bets, "expected_bets"), (balance, "expected_balance")]:
        assert float(got) == pytest.approx(float(model[key]), rel=1e-9, abs=1e-15), key
    assert sum(map(float, (won, lost, table_limit, tied))) == pytest.approx(1, rel=1e-12)


@pytest.mark.parametrize("args", [(1, 100, 10, 50, [2, 3], 100), (0.5, 40, 10, 20, [1], 3)])
def test_a_session_taken_up_after_its_first_bet(probe, args):
    # From the beginning = a win's share of the odds from where the win leads (the entry of a
    # higher peak) plus a loss's share of the odds from where the loss leads (inside the group).
    u, ib, goal, ml, progression, limit = args
    common = (float(u), int(isinstance(u, int)), ib, goal, ml, limit, ",".join(map(str, progression)))
    stake = round(9 * u, 2)
    after_loss = round(ib - stake, 2)
    after_win = round(after_loss + 12 * (stake / 9), 2)
    whole = [float(x) for x in probe("session", *common)[:4]]
    won = [float(x) for x in probe("session", *common, after_win, after_win, -1)[:4]]
    lost = [float(x) for x in probe("session", *common, ib, after_loss, 0)[:4]]
    for w, a, b in zip(whole, won, lost):
        assert w == pytest.approx(27 / 37 * a + 10 / 37 * b, rel=1e-12, abs=1e-15)


def test_a_session_past_its_progression_has_no_odds(probe):
    # A base unit so small that every stake rounds to 0.0: the session can lose for ever.
    answer = probe("session", 1e-310, 0, 100, 10, 50, 100, "1")
    assert answer[0] == "SolveError" and "lose 1002 bets in a row" in " ".join(answer)
