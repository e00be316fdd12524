"""A C++ allocation that fails inside either module is a MemoryError at the call or the
import that made it, never the end of the process; nothing is left half done and the next
attempt succeeds. The modules' operator new is made to fail after n allocations, for every
n until the work gets through."""
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "installer"))
from installer_testing import expected_html, expected_js, fresh_ui  # noqa: E402


@pytest.fixture(scope="module")
def failing_new(tmp_path_factory):
    compiler = os.environ.get("CXX") or shutil.which("c++") or shutil.which("g++")
    if not compiler:
        pytest.skip("no C++ compiler")
    library = tmp_path_factory.mktemp("failing-new") / "failing_new.so"
    # Under the sanitizer, whose runtime owns malloc, the modules use the system's operator new.
    modules_malloc = [] if os.environ.get("TOLLGRAVE_SANITIZED") else ["-DFAIL_MODULE_MALLOC"]
    subprocess.run([compiler, "-shared", "-fPIC", "-O1", *modules_malloc, "-o", str(library),
                    str(HERE / "failing_new.cpp"), "-ldl"], check=True, capture_output=True)
    return library


def run_with_failing_new(library, script):
    env = os.environ.copy()
    # First, so that its operator new is the one the modules reach (the sanitizer's runtime
    # would be otherwise, which then has to be told that it is not first).
    env["LD_PRELOAD"] = ":".join(p for p in [str(library), env.get("LD_PRELOAD", "")] if p)
    if env.get("TOLLGRAVE_SANITIZED"):
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    prelude = textwrap.dedent(f"""
        import ctypes, sys
        fail_new_after = ctypes.CDLL({str(library)!r}).fail_new_after
        def attempts(work):
            # work() with the n-th allocation from now failing, n = 0, 1, ... until it succeeds.
            failures = 0
            for n in range(10000):
                fail_new_after(n)
                try:
                    result = work()
                except MemoryError:
                    failures += 1
                    continue
                finally:
                    fail_new_after(-1)
                return failures, result
    """)
    return subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(script)], capture_output=True,
                          text=True, timeout=120, env=env)


def test_engine_load_and_calls(failing_new):
    done = run_with_failing_new(failing_new, """
        import itertools, types
        # What the engine imports is imported first: only the engine's own allocations fail.
        import Spindrel, Quantara, Veltrace, datetime, imageio.v3, json, numpy, os, pyautogui, time
        import tkinter.messagebox, pynput.mouse, PIL.Image, PIL.ImageTk, re, math, random, decimal
        import collections, threading
        def load():
            import Tollgrave
            return Tollgrave
        failures, Tollgrave = attempts(load)
        print("load", failures > 0, sorted(n for n in vars(Tollgrave) if n.startswith("Tollgrave_")))
        # Conservative stakes below the shortfall look math.ceil up by name.
        failures, stake = attempts(lambda: Tollgrave.find_bet_amount(2, 3, 1, "Conservative", 99, 100))
        print("stake", failures > 0, stake)
        Tollgrave.Spindrel = types.SimpleNamespace(get_base_units=lambda *a: [1, 2])
        Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=itertools.cycle([20, 0, 5]).__next__)
        failures, best = attempts(lambda: Tollgrave.Tollgrave_Optimal_Base_Unit("c", "t", "EUR", 100, 10, 50))
        print("search", failures > 0, best)
    """)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == ("load True ['Tollgrave_Optimal_Base_Unit', 'Tollgrave_Percentage', "
                        "'Tollgrave_Simulator', 'Tollgrave_Strategy']")
    assert lines[1] == "stake True 4.5"
    assert lines[-1].startswith("search True (")


def test_installer_import(failing_new, tmp_path):
    ui = fresh_ui(tmp_path / "ui")
    html, js = (ui / "index.html").read_text(), (ui / "scripts.js").read_text()
    done = run_with_failing_new(failing_new, f"""
        sys._MEIPASS = {str(ui)!r}
        def load():
            import Add_strategy_Tollgrave
            return Add_strategy_Tollgrave
        failures, m = attempts(load)
        print("load", failures > 0, m.base_path == sys._MEIPASS)
    """)
    assert done.returncode == 0, done.stderr
    # The edits were made once, by the import that got through; no "already installed" line.
    assert done.stdout == "load True True\n"
    assert (ui / "index.html").read_text() == expected_html(html)
    assert (ui / "scripts.js").read_text() == expected_js(js)


def test_odds_load_and_calls(failing_new):
    done = run_with_failing_new(failing_new, """
        def load():
            import tollgrave_odds
            return tollgrave_odds
        failures, odds = attempts(load)
        print("load", sorted(n for n in vars(odds) if not n.startswith("_")))
        failures, win = attempts(lambda: odds.simulator_odds(0.5, 200, 20, 100).win)
        print("simulator", failures > 0, win == odds.simulator_odds(0.5, 200, 20, 100).win)
        # cycles back to the peak: the linear systems allocate too
        args = (0.5, 20, 20, 10, [1, 3], 2)
        failures, result = attempts(lambda: odds.session_odds(*args))
        again = odds.session_odds(*args)
        print("session", failures > 0, result == again and result.final_balances == again.final_balances)
        # the bounded solve from a state under way, and the ceiling's policy iteration
        kw = dict(drop_below=1e-9, start=(18, 20, -1))
        failures, result = attempts(lambda: odds.session_odds(*args, **kw))
        print("bounded", failures > 0, result[:6] == odds.session_odds(*args, **kw)[:6])
        failures, result = attempts(lambda: odds.ceiling_odds(100, 20, 50, 1000))
        print("ceiling", failures > 0, result == odds.ceiling_odds(100, 20, 50, 1000))
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "load ['CeilingOdds', 'DEFAULT_MAX_STATES', 'LARGEST_AMOUNT', 'RUNS_PER_ESTIMATE', 'SessionOdds', "
        "'SimulatorOdds', 'SolveCancelled', 'StateLimitError', 'ceiling_odds', 'session_odds', "
        "'session_stake', 'session_stop', 'simulator_odds']",
        "simulator True True",
        "session True True",
        "bounded True True",
        "ceiling True True",
    ]
