"""play's round lines past the state cap: every round still shows the chance from there, labelled
as a bound or an estimate, and tried afresh each round."""
import os
import re

import pytest

from main_job_testing import refhost

FIGURE = r"  +[\d.]+% +[\d.]+% +[\d.]+% +[\d.]+%"


@pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                    reason="a round's Monte Carlo budget is the released build's time")
def test_every_round_line_shows_the_live_chance_past_the_cap(tmp_path):
    run = refhost("play", "--seed", "2", "--balance", "300", "--goal", "120", "--loss", "150",
                  "--base-unit", "0.2", "--max-states", "2000", "--runtime", tmp_path)
    assert run.returncode == 0, run.stderr
    rounds = re.findall(r"^ +\d+ +\d+ +\S+ +\S+ +(?:won|lost)? +[\d,.]+(.*)$", run.stdout, re.M)
    assert len(rounds) > 20
    labelled = 0
    for tail in rounds:
        assert re.match(FIGURE + r"(  (bounded|Monte Carlo of [\d,]+): won [\d.]+-[\d.]+%)?$",
                        tail), tail
        labelled += "won" in tail
    assert labelled > 0     # the sessions from here are past 2,000 states
