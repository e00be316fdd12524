"""A daemon thread still inside a module when the main thread returns: the finalizing interpreter
ends it as it takes the interpreter lock back, by a forced unwind through the module's frames,
and the process exits as it would with the thread in Python code."""
import os
import subprocess
import sys
import textwrap

import pytest

# The daemon thread runs WORK once the main thread has set things up; `inside` is set when the
# work is surely inside the module. The main thread then returns. Finalization, once it has marked
# the interpreter as finalizing, flushes sys.stdout: a stdout that sleeps there lets go of the lock,
# so the thread takes it back while the interpreter finalizes.
SCRIPT = """
import os, sys, threading, time
inside = threading.Event()

def stall(*args, **kwargs):
    inside.set()
    while True:
        time.sleep(0.01)

{setup}

def work():
{work}

threading.Thread(target=work, daemon=True).start()
if not inside.wait(30):
    sys.exit("the work never got inside the module")

time.sleep(0.1)

class SleepsWhenFlushed:
    def write(self, text):
        return len(text)

    def flush(self, sleep=time.sleep):
        sleep(0.3)

sys.stdout = SleepsWhenFlushed()
"""

ENTRIES = {
    "Tollgrave_Percentage": (
        "import Tollgrave",
        "inside.set(); Tollgrave.Tollgrave_Percentage(0.2, 10000, 10000, 9000)"),
    "simulator_odds": (
        "import tollgrave_odds",
        "inside.set()\nwhile True: tollgrave_odds.simulator_odds(0.05, 1000, 500, 500)"),
    "session_odds": (
        "import tollgrave_odds",
        "inside.set()\nwhile True: tollgrave_odds.session_odds(0.2, 1000, 500, 500, [2, 3], 1000)"),
    # The live session's first host call never returns.
    "Tollgrave_Strategy": (
        "import types, Tollgrave\n"
        "class Stalling:\n"
        "    def __getattr__(self, name): return stall\n"
        "Tollgrave.Spindrel = Stalling()",
        "Tollgrave.Tollgrave_Strategy('Evolution', 'Lightning', 'EUR', 1, 100, 10, 50, [2, 3], 'a@b', 'v', True)"),
    # The installer's body stalls in its first import.
    "Add_strategy_Tollgrave": (
        "import builtins\n"
        "real_import = builtins.__import__\n"
        "def stalling_import(name, *args, **kwargs):\n"
        "    if name == 'os' and threading.current_thread() is not threading.main_thread(): stall()\n"
        "    return real_import(name, *args, **kwargs)\n"
        "builtins.__import__ = stalling_import\n"
        "sys._MEIPASS = '.'",  # the (empty) working folder, should the install ever run
        "import Add_strategy_Tollgrave"),
}


@pytest.mark.parametrize("entry", list(ENTRIES))
def test_the_process_exits_cleanly_with_a_thread_inside(entry, tmp_path):
    if os.environ.get("TOLLGRAVE_SANITIZED"):
        # AddressSanitizer leaves the shadow of the frames a forced unwind passes poisoned, and
        # then reports its own sigaltstack call at the thread's end as a stack overflow.
        pytest.skip("AddressSanitizer misreads the forced unwind of pthread_exit")
    setup, work = ENTRIES[entry]
    code = SCRIPT.format(setup=setup, work=textwrap.indent(work, "    "))
    for _ in range(3):
        done = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True,
                              timeout=120)
        assert "terminate" not in done.stderr
        assert done.returncode == 0, done.stderr
