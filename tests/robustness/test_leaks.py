"""Memory stays flat over many calls with valid and with each kind of invalid arguments.

A leak of one small object per call shows as more than a megabyte of traced growth over the
measured calls; the limits below leave room for caches that fill once."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

DRIVER = Path(__file__).with_name("leak_driver.py")
SANITIZED = bool(os.environ.get("TOLLGRAVE_SANITIZED"))
CALLS = 20_000 if SANITIZED else 100_000
# An estimate is ten thousand simulated sessions per call.
PLANNING_CALLS = 200 if SANITIZED else 2_000

CASES = [
    "read_data_from_file", "read_data_from_file/bad", "read_data_from_file/missing",
    "process_data", "process_data/bad", "top_nine_streets", "top_nine_streets/bad",
    "get_flat_numbers_from_streets", "get_flat_numbers_from_streets/bad",
    "find_bet_amount", "find_bet_amount/bad", "find_bet_amount/args",
    "Tollgrave_Strategy", "Tollgrave_Strategy/bad", "Tollgrave_Strategy/host",
    "Tollgrave_Simulator", "Tollgrave_Simulator/bad", "Tollgrave_Simulator/decimal",
    "Tollgrave_Percentage", "Tollgrave_Percentage/bad",
    "Tollgrave_Optimal_Base_Unit", "Tollgrave_Optimal_Base_Unit/bad",
    "simulator_odds", "simulator_odds/bad", "simulator_odds/cap", "simulator_odds/args",
    "session_odds", "session_odds/bad",
]
# A thousand states and a thousand levels of stakes per call.
SLOW_CASES = {"session_odds/ends": 2_000}


@pytest.mark.parametrize("case", CASES + list(SLOW_CASES))
def test_memory_stays_flat(case, tmp_path):
    calls = PLANNING_CALLS if case.startswith(("Tollgrave_Percentage", "Tollgrave_Optimal")) else CALLS
    calls = SLOW_CASES.get(case, calls)
    result = subprocess.run([sys.executable, str(DRIVER), case, str(calls)], capture_output=True, text=True,
                            cwd=tmp_path, stdin=subprocess.DEVNULL, timeout=900)
    assert result.returncode == 0, result.stderr[-3000:]
    growth = json.loads(result.stdout.strip().splitlines()[-1])
    assert growth["traced_growth"] < 256 * 1024, growth
    if not SANITIZED:  # the sanitizer's quarantine holds freed memory on purpose
        assert growth["rss_growth"] < 8 * 1024 * 1024, growth
