"""Calls one function many times with one kind of arguments and prints how memory moved.

Run as `python leak_driver.py CASE CALLS`; prints JSON with the growth of traced Python memory
and of the resident set between the second and the last quarter of the calls.
"""
import gc
import json
import os
import sys
import tempfile
import tracemalloc
import types
from decimal import Decimal
from pathlib import Path

import psutil

work = Path(tempfile.mkdtemp(prefix="tollgrave-leak-"))
os.chdir(work)
os.environ["APPDATA"] = str(work)
(work / "Marrowick_Roulette").mkdir()
(work / "ui").mkdir()
sys._MEIPASS = str(work / "ui")

import Tollgrave  # noqa: E402

CASE, CALLS = sys.argv[1], int(sys.argv[2])

settings = work / "form_data.txt"
settings.write_text('{"Tollgrave_progs": "2, 3,,4"}')
broken = work / "broken.txt"
broken.write_text("{not json")
page = work / "page.html"
tally = {s: s % 4 for s in range(1, 13)}


class QuietHost(types.ModuleType):
    """Answers every table call at once: betting closed, goal met, so a session is only its frame."""
    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        answers = {"is_light": False, "can_I_bet": False, "bet_time_closed": False, "result_check": 5,
                   "max_bets": [1, 1, 100], "format_time": "0:00:00", "get_base_units": [100, 200]}
        return lambda *a, **k: answers.get(name)


def failing(*a, **k):
    raise RuntimeError("host fault")


def quiet_session():
    Tollgrave.Spindrel = QuietHost("Spindrel")
    Tollgrave.Veltrace = QuietHost("Veltrace")
    Tollgrave.time = types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None)


def call(fn, *args, **kwargs):
    try:
        fn(*args, **kwargs)
    except Exception:
        pass


def installer():
    import Add_strategy_Tollgrave as A
    return A


def odds():
    import tollgrave_odds
    return tollgrave_odds


CASES = {
    "read_data_from_file": lambda: call(Tollgrave.read_data_from_file, str(settings)),
    "read_data_from_file/bad": lambda: call(Tollgrave.read_data_from_file, str(broken)),
    "read_data_from_file/missing": lambda: call(Tollgrave.read_data_from_file, str(work / "absent")),
    "process_data": lambda: call(Tollgrave.process_data, {"Tollgrave_progs": " 2, 3,,4"}),
    "process_data/bad": lambda: call(Tollgrave.process_data, {"Tollgrave_progs": "2,x"}),
    "top_nine_streets": lambda: call(Tollgrave.top_nine_streets, tally),
    "top_nine_streets/bad": lambda: call(Tollgrave.top_nine_streets, {1: 1, 2: "x"}),
    "get_flat_numbers_from_streets": lambda: call(Tollgrave.get_flat_numbers_from_streets, [1, 5, 2.0, Decimal(3)]),
    "get_flat_numbers_from_streets/bad": lambda: call(Tollgrave.get_flat_numbers_from_streets, [1, None]),
    "find_bet_amount": lambda: call(Tollgrave.find_bet_amount, 3, 3, 0.5, "Conservative", 96.05, 100),
    "find_bet_amount/bad": lambda: call(Tollgrave.find_bet_amount, 3, 3, 0.5, "Other", 96.05, 100),
    "find_bet_amount/args": lambda: call(Tollgrave.find_bet_amount, 1, 2, base_unit=3, mode=4, balance=5, x=6),
    "Tollgrave_Strategy": lambda: call(Tollgrave.Tollgrave_Strategy, "Evolution", "Auto", "USD", 1, 100, 0, 50,
                                       [2, 3], "a@b", 1, True),
    "Tollgrave_Strategy/bad": lambda: call(Tollgrave.Tollgrave_Strategy, "Evolution", "Auto", "USD", 1, 100, 10,
                                           50, "not a list", "a@b", 1, True),
    "Tollgrave_Strategy/host": lambda: (setattr(Tollgrave.Spindrel, "max_bets", failing),
                                        call(Tollgrave.Tollgrave_Strategy, "Evolution", "Auto", "USD", 1, 100,
                                             10, 50, [2], "a@b", 1, False)),
    "Tollgrave_Simulator": lambda: call(Tollgrave.Tollgrave_Simulator, 1, 100.5, 10, 50),
    "Tollgrave_Simulator/bad": lambda: call(Tollgrave.Tollgrave_Simulator, 1, 100, "10", 50),
    "Tollgrave_Simulator/decimal": lambda: call(Tollgrave.Tollgrave_Simulator, Decimal(1), 100, 10, 50),
    "Tollgrave_Percentage": lambda: call(Tollgrave.Tollgrave_Percentage, 100, 100, 10, 50),
    "Tollgrave_Percentage/bad": lambda: call(Tollgrave.Tollgrave_Percentage, 1, 100, None, 50),
    "Tollgrave_Optimal_Base_Unit": lambda: call(Tollgrave.Tollgrave_Optimal_Base_Unit, "Evolution", "Auto", "USD",
                                                100, 10, 50),
    "Tollgrave_Optimal_Base_Unit/bad": lambda: call(Tollgrave.Tollgrave_Optimal_Base_Unit, "Evolution", "Auto",
                                                    "USD", 100, "x", 50),
    "simulator_odds": lambda: call(odds().simulator_odds, 0.5, 200, 20, 100),
    "simulator_odds/bad": lambda: call(odds().simulator_odds, 1, 100, float("nan"), 50),
    "simulator_odds/cap": lambda: call(odds().simulator_odds, 0.5, 200, 20, 100, max_states=100),
    "simulator_odds/args": lambda: call(odds().simulator_odds, 1, 100, goal=10, max_loss=50, max_states=5, x=1),
    # multiplier 1: cycles back to the peak, solved as linear systems
    "session_odds": lambda: call(odds().session_odds, 0.5, 20, 20, 10, [1, 3], 2),
    "session_odds/bad": lambda: call(odds().session_odds, 1, 100, 10, 50, [2, 0], 100),
    "session_odds/ends": lambda: call(odds().session_odds, 1e-310, 100, 10, 50, [1], 100),
    "add_code_after_line": lambda: (page.write_text("<a>\n<b>\n"),
                                    call(installer().add_code_after_line, str(page), "x\n", "<a>")),
    "add_code_after_line/missing": lambda: call(installer().add_code_after_line, str(work / "absent"), "x", "<a>"),
    "add_code_after_three_lines": lambda: (page.write_text("<a>\n<b>\n<c>\n<d>\n"),
                                           call(installer().add_code_after_three_lines, str(page), "x\n", "<a>")),
    "delete_blocks_from_html_file": lambda: (page.write_text("<div a>\n<div>\n</div>\n</div>\nrest\n"),
                                             call(installer().delete_blocks_from_html_file, str(page), ["a"])),
    "delete_blocks_from_js_file/bad": lambda: call(installer().delete_blocks_from_js_file, str(page), 5),
}

quiet_session()
body = CASES[CASE]
if CASE.startswith(("Tollgrave_Percentage", "Tollgrave_Optimal")):
    # Each estimate is ten thousand simulated sessions; these end at once (no room for a stake).
    Tollgrave.Spindrel = types.SimpleNamespace(get_base_units=lambda *a: [100, 200, 300])
for _ in range(CALLS // 4):
    body()
gc.collect()
tracemalloc.start()
traced_before = tracemalloc.get_traced_memory()[0]
rss_before = psutil.Process().memory_info().rss
for _ in range(CALLS - CALLS // 4):
    body()
gc.collect()
traced_after = tracemalloc.get_traced_memory()[0]
rss_after = psutil.Process().memory_info().rss
print(json.dumps({"case": CASE, "traced_growth": traced_after - traced_before, "rss_growth": rss_after - rss_before}))
