"""Tollgrave_Percentage: ten thousand runs of whatever Tollgrave_Simulator names."""
import functools
import math
import random
import types
from fractions import Fraction

import pytest

import Tollgrave
from planning_model import find_bet_amount

PROBABILITY_LINE = "Please wait while calculating the probability ...\n"


class Simulator:
    """Stands in for Tollgrave_Simulator: answers "yes" for the calls whose
    number (1-based) is in `yes_calls`, "no" otherwise, and records its calls."""

    def __init__(self, yes_calls=(), answer_yes="yes", answer_no="no", raise_at=None):
        self.yes_calls = set(yes_calls)
        self.answers = (answer_no, answer_yes)
        self.raise_at = raise_at
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        if len(self.calls) == self.raise_at:
            raise RuntimeError("wheel jammed")
        return self.answers[len(self.calls) in self.yes_calls]


@pytest.fixture
def simulator(monkeypatch):
    def install(*args, **kwargs):
        sim = Simulator(*args, **kwargs)
        monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", sim)
        return sim
    return install


@pytest.mark.parametrize("successes, expected", [
    (0, 0.0), (1, 0.01), (875, 8.75), (5000, 50.0), (9999, 99.99), (10000, 100.0),
])
def test_share_of_yes_answers(simulator, capsys, successes, expected):
    sim = simulator(yes_calls=range(10001 - successes, 10001))  # the last ones: no early stop
    result = Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    assert result == expected and type(result) is float
    assert len(sim.calls) == 10000
    assert capsys.readouterr().out == PROBABILITY_LINE


@pytest.mark.parametrize("answer", ["YES", "yes ", None, b"yes", 1, True])
def test_only_the_string_yes_counts(simulator, capsys, answer):
    simulator(yes_calls=range(1, 10001), answer_yes=answer)
    assert Tollgrave.Tollgrave_Percentage(1, 100, 10, 50) == 0.0


def test_runs_get_the_arguments_unchanged(simulator, capsys):
    sim = simulator(yes_calls=[3])
    args = (object(), object(), object(), object())
    assert Tollgrave.Tollgrave_Percentage(*args) == 0.01
    assert len(sim.calls) == 10000
    assert all(len(a) == 4 and all(x is y for x, y in zip(a, args)) and kw == {} for a, kw in sim.calls)


def test_progress_line_comes_before_the_first_run(monkeypatch, capsys):
    seen = []

    def first_look(*args):
        if not seen:
            seen.append(capsys.readouterr().out)
        return "no"

    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", first_look)
    Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    assert seen == [PROBABILITY_LINE]
    assert capsys.readouterr().out == PROBABILITY_LINE  # the second call's, once


def test_exception_of_a_run_ends_the_estimate(simulator, capsys):
    sim = simulator(yes_calls=range(1, 10001), raise_at=5)
    with pytest.raises(RuntimeError, match="wheel jammed"):
        Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    assert len(sim.calls) == 5
    assert capsys.readouterr().out == PROBABILITY_LINE


def test_simulator_name_resolved_for_every_run(monkeypatch, capsys):
    calls = []

    def vanishing(*args):
        calls.append(args)
        if len(calls) == 3:
            del Tollgrave.Tollgrave_Simulator
        return "yes"

    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", vanishing)
    with pytest.raises(NameError, match="name 'Tollgrave_Simulator' is not defined"):
        Tollgrave.Tollgrave_Percentage(1, 100, 10, 50)
    assert len(calls) == 3


def test_builtin_simulator_restored_mid_estimate(monkeypatch, capsys):
    builtin = Tollgrave.Tollgrave_Simulator
    calls = []

    def once(*args):
        calls.append(args)
        Tollgrave.Tollgrave_Simulator = builtin
        return "no"

    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", once)
    # from the second run on the built-in plays, with a goal of 0: "yes" without a spin
    assert Tollgrave.Tollgrave_Percentage(1, 100, 0, 50) == 99.99
    assert len(calls) == 1


def exact_probability(base_unit, initial_balance, goal, max_loss, p_win=Fraction(27, 37)):
    """The chance that a session reaches its goal on a fair wheel, over all its states.

    The states are ordered (the reference balance only rises, the level only
    rises while it stands, and a win at a standing level raises the balance),
    so the recursion ends."""
    initial_balance = round(initial_balance, 2)
    max_loss, goal = round(max_loss, 2), round(goal, 2)

    @functools.cache
    def reach(balance, Level, reference):
        stake = find_bet_amount(Level, 3, base_unit, "Agressive", balance, reference)
        if not (balance >= (initial_balance - max_loss) + stake and balance < initial_balance + goal):
            return Fraction(balance >= initial_balance + goal)
        after = round(balance - stake, 2)
        won = after + round(12 * stake / 9, 2)
        win = (won, 1, won) if won > reference else (won, Level, reference)
        return p_win * reach(*win) + (1 - p_win) * reach(after, Level + 1, reference)

    return reach(initial_balance, 1, initial_balance)


@pytest.mark.parametrize("args", [(1, 100, 10, 50), (0.5, 200, 20, 100)])
def test_estimate_on_a_fair_wheel_matches_the_exact_probability(monkeypatch, capsys, args):
    wheel = random.Random(f"fair wheel {args}")
    monkeypatch.setattr(Tollgrave, "Quantara",
                        types.SimpleNamespace(spin_wheel=functools.partial(wheel.randint, 0, 36)))
    p = float(exact_probability(*args))
    estimate = Tollgrave.Tollgrave_Percentage(*args) / 100
    standard_error = math.sqrt(p * (1 - p) / 10000)
    assert abs(estimate - p) <= 5 * standard_error, (estimate, p)
