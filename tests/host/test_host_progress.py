"""Progress of long work: a bar on a terminal, plain lines elsewhere, nothing for short work, and
a counting wrapper that is bound for one engine call and changes no figure."""
import contextlib
import io
import re
import time
import types

import pytest

import Quantara
import Tollgrave
from refhost.jobs.progress import Progress


class Terminal(io.StringIO):
    def isatty(self):
        return True


def slow_engine(pause=0.002):
    def simulator(base_unit, initial_balance, goal, max_loss):
        time.sleep(pause)
        return "yes"
    return types.SimpleNamespace(Tollgrave_Simulator=simulator)


def work(progress, engine, runs):
    with progress.counting(engine, runs):
        for _ in range(runs):
            engine.Tollgrave_Simulator(1, 100, 10, 50)


def test_plain_lines_now_and_then_when_the_output_is_not_a_terminal():
    stream, engine = io.StringIO(), slow_engine()
    own = engine.Tollgrave_Simulator
    with Progress(150, "plan", stream=stream, delay=0.05, every=0.05, tick=0.01) as progress:
        work(progress, engine, 150)
    lines = stream.getvalue().splitlines()
    assert len(lines) >= 2, lines
    counts = []
    for line in lines:
        found = re.fullmatch(r"plan: (\d+) of 150 runs \(\d+%\), [\d,]+ runs/s, about \d+:\d\d left",
                             line)
        assert found, line
        counts.append(int(found.group(1)))
    assert counts == sorted(counts) and 0 < counts[-1] <= 150
    assert progress.done == 150 and engine.Tollgrave_Simulator is own


def test_a_bar_with_rate_and_time_left_on_a_terminal():
    stream = Terminal()
    with Progress(150, "plan", stream=stream, delay=0.05, tick=0.01) as progress:
        work(progress, slow_engine(), 150)
    shown = stream.getvalue()
    assert re.search(r"plan: +\d+%\|.*\| \d+/150 \[\d\d:\d\d<\d\d:\d\d, +[\d.]+runs/s\]", shown), shown


def test_work_done_within_a_second_shows_nothing():
    stream = Terminal()
    with Progress(50, "plan", stream=stream) as progress:
        work(progress, slow_engine(0), 50)
    assert stream.getvalue() == "" and progress.done == 50


def test_the_engines_own_function_is_bound_again_when_the_call_fails():
    engine = slow_engine(0)
    own = engine.Tollgrave_Simulator
    with Progress(10, "plan", stream=io.StringIO()) as progress:
        with pytest.raises(ZeroDivisionError), progress.counting(engine, 10):
            engine.Tollgrave_Simulator(1, 100, 10, 50)
            1 / 0
    assert engine.Tollgrave_Simulator is own and progress.done == 1


@pytest.mark.parametrize("call, runs", [
    (lambda: Tollgrave.Tollgrave_Percentage(1, 100, 20, 50), 10_000),
    # 0.2, 0.5 and 1 are within the goal of 1 (a candidate equal to a limit passes); 2 and 5 not
    (lambda: Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "Lightning", "EUR", 100, 1, 50),
     30_000),
])
def test_counting_the_engines_runs_changes_no_figure(call, runs):
    own = Tollgrave.Tollgrave_Simulator
    state = Quantara._rng.getstate()
    with contextlib.redirect_stdout(io.StringIO()):
        plain = call()
        Quantara._rng.setstate(state)
        with Progress(runs, "plan", stream=io.StringIO()) as progress:
            with progress.counting(Tollgrave, runs):
                assert Tollgrave.Tollgrave_Simulator is not own
                counted = call()
    assert counted == plain
    assert Tollgrave.Tollgrave_Simulator is own
    assert progress.done == runs
