"""Every function of the three modules, called with hostile arguments in a subprocess: it returns or
raises a Python exception, never crashes; the small routines raise what the plain Python steps raise."""
import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

DRIVER = Path(__file__).with_name("fuzz_driver.py")
# Fewer examples under the sanitizers, which make every call slower.
EXAMPLES = 150 if os.environ.get("TOLLGRAVE_SANITIZED") else 600

ENGINE = ["read_data_from_file", "process_data", "top_nine_streets", "get_flat_numbers_from_streets",
          "find_bet_amount", "Tollgrave_Strategy", "Tollgrave_Simulator", "Tollgrave_Percentage",
          "Tollgrave_Optimal_Base_Unit"]
ODDS = ["simulator_odds", "session_odds", "ceiling_odds", "session_odds_keywords"]
INSTALLER = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines",
             "delete_blocks_from_html_file", "delete_blocks_from_js_file"]


@pytest.mark.parametrize("name", ENGINE + ODDS + INSTALLER)
def test_hostile_arguments_never_crash(name, tmp_path):
    result = subprocess.run([sys.executable, str(DRIVER), name, str(EXAMPLES), "20261222"],
                            capture_output=True, text=True, cwd=tmp_path, stdin=subprocess.DEVNULL, timeout=600)
    assert result.returncode == 0, f"status {result.returncode}\n{result.stdout[-3000:]}\n{result.stderr[-3000:]}"
    summary = json.loads(result.stdout.strip().splitlines()[-1])
    assert summary["function"] == name and summary["calls"] >= EXAMPLES // 2, summary
