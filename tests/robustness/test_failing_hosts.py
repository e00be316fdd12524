"""A host that fails at any one of its calls: the exception reaches the caller unchanged and the
session stops right there, with nothing saved, mailed or charted after it."""
import json
import sys
import types
from pathlib import Path

import pytest

import Tollgrave

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "live"))
from live_script import (FixedDatetime, ScriptedClock, ScriptedHost,
                         ScriptedVeltrace)


class Injected(Exception):
    pass


class Failing:
    """Wraps a stand-in so that its operation `name` raises on call number `at`."""

    def __init__(self, inner, name, at):
        self.inner, self.name, self.at, self.seen = inner, name, at, 0
        self.error = Injected(name)

    def __getattr__(self, attr):
        value = getattr(self.inner, attr)
        if attr != self.name:
            return value

        def failing(*args, **kwargs):
            self.seen += 1
            if self.seen == self.at:
                self.inner.log.append(("FAILED", attr))
                raise self.error
            return value(*args, **kwargs)
        return failing


def plan(stake):
    # The base stake goes the old way, raised stakes as one chip and a double press.
    return "Old way" if stake == 9 else ([stake / 18, 0], [0, 1])


# (stand-in, operation, which call): every call a session makes, including the chart and the clock.
FAULTS = [
    ("host", "is_light", 1), ("host", "mute", 1), ("host", "speak_message", 2),
    ("host", "can_I_bet", 1), ("host", "result_check", 1), ("host", "result_check", 14),
    ("host", "bet_time_closed", 1), ("host", "max_bets", 1), ("host", "optimize_bet_placement", 1),
    ("host", "find_best_combination", 1), ("host", "click_at_base_unit", 1), ("host", "click_on_triple", 9),
    ("host", "optimize_bet_placement", 3), ("host", "click_at_double", 1), ("host", "result_check", 16),
    ("host", "max_bets", 3), ("host", "format_time", 1), ("host", "save_balance", 1),
    ("host", "save_balance", 2), ("host", "save_data", 1), ("host", "send_email", 1),
    ("chart", "LiveGraph", 1), ("chart", "update_graph", 1), ("chart", "update_graph", 2),
    ("chart", "keep_alive", 1), ("chart", "run", 1),
    ("clock", "time", 1), ("clock", "sleep", 1), ("clock", "time", 2), ("date", "now", 1),
]
LATER_STEPS = {"save_balance", "save_data", "send_email", "run"}


@pytest.mark.parametrize("hand_off", [False, True], ids=["progression", "settings-file"])
@pytest.mark.parametrize("where, name, at", FAULTS, ids=[f"{w}.{n}#{a}" for w, n, a in FAULTS])
def test_failure_at_each_call(where, name, at, hand_off, monkeypatch, tmp_path):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    settings = tmp_path / "Marrowick_Roulette" / "form_data.txt"
    settings.parent.mkdir()
    document = json.dumps({"Tollgrave_progs": "2"})
    settings.write_text(document)

    log = []
    # History 1..13, the running round 20, then a loss, a win below the peak, and wins to the goal.
    host = ScriptedHost(log, light=[True, True], numbers=list(range(1, 14)) + [20, 0, 20, 20, 20, 20, 20, 20],
                        plan=plan)
    parts = {"host": host, "chart": ScriptedVeltrace(log), "clock": ScriptedClock(log), "date": FixedDatetime}
    if where == "chart":
        real = ScriptedVeltrace(log)
        graph = [None]

        def LiveGraph(*args):
            graph[0] = Failing(real.LiveGraph(*args), name, at) if name != "LiveGraph" else None
            return graph[0]

        parts["chart"] = (Failing(real, "LiveGraph", at) if name == "LiveGraph"
                          else types.SimpleNamespace(LiveGraph=LiveGraph))
        failing = lambda: graph[0] if name != "LiveGraph" else parts["chart"]  # noqa: E731
    else:
        if where == "date":
            parts["date"] = Failing(types.SimpleNamespace(now=FixedDatetime.now, log=log), name, at)
        else:
            parts[where] = Failing(parts[where], name, at)
        failing = lambda: parts[where]  # noqa: E731
    monkeypatch.setattr(Tollgrave, "Spindrel", parts["host"])
    monkeypatch.setattr(Tollgrave, "Veltrace", parts["chart"])
    monkeypatch.setattr(Tollgrave, "time", parts["clock"])
    monkeypatch.setattr(Tollgrave, "datetime", parts["date"])

    with pytest.raises(Injected) as info:
        Tollgrave.Tollgrave_Strategy("Evolution", "T1", "USD", 1, 100, 10, 50, 0 if hand_off else [2],
                                     "me@example.org", "v1", True)
    assert info.value is failing().error
    assert log[-1] == ("FAILED", name), log[-5:]
    done = {entry[0] for entry in log}
    assert not (LATER_STEPS - {name}) & done or name in LATER_STEPS
    # The settings file is emptied right after it was read, and touched by nothing else.
    assert settings.read_text() == ("" if hand_off else document)


@pytest.mark.parametrize("at", [1, 2, 50])
def test_spin_wheel_failure_reaches_the_estimate(at, monkeypatch):
    error = Injected("wheel")
    count = [0]

    def spin_wheel():
        count[0] += 1
        if count[0] == at:
            raise error
        return 0 if count[0] % 3 else 20

    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=spin_wheel))
    with pytest.raises(Injected) as info:
        Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    assert info.value is error and count[0] == at


def test_get_base_units_failure(monkeypatch, capsys):
    error = Injected("base units")

    def get_base_units(*args):
        raise error

    monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=get_base_units))
    with pytest.raises(Injected) as info:
        Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "T1", "USD", 100, 10, 50)
    assert info.value is error
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"
