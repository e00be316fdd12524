"""Argument binding: the TypeErrors CPython gives its own built-ins, raised before any body runs."""
import pytest

import Tollgrave

SESSION = (1, 100, 10, 50)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: Tollgrave.read_data_from_file(),
         "Tollgrave.read_data_from_file() takes exactly one argument (0 given)"),
        (lambda: Tollgrave.process_data({}, {}), "Tollgrave.process_data() takes exactly one argument (2 given)"),
        (lambda: Tollgrave.top_nine_streets(dictionnary={}), "Tollgrave.top_nine_streets() takes no keyword arguments"),
        (lambda: Tollgrave.get_flat_numbers_from_streets([1], street_list=[2]),
         "Tollgrave.get_flat_numbers_from_streets() takes no keyword arguments"),
        (lambda: Tollgrave.Tollgrave_Percentage(1, 100, 10),
         "Tollgrave_Percentage() missing required argument 'max_loss' (pos 4)"),
        (lambda: Tollgrave.Tollgrave_Percentage(1, 100, 10, 50, goal=10),
         "Tollgrave_Percentage() takes at most 4 arguments (5 given)"),
        (lambda: Tollgrave.Tollgrave_Simulator(*SESSION, 7),
         "Tollgrave_Simulator() takes at most 4 arguments (5 given)"),
        (lambda: Tollgrave.Tollgrave_Simulator(base_unit=1, initial_balance=100, goal=10, max_loss=50,
                                               extra=1),
         "Tollgrave_Simulator() takes at most 4 keyword arguments (5 given)"),
        (lambda: Tollgrave.Tollgrave_Simulator(1, 100, 10, maxloss=50),
         "Tollgrave_Simulator() missing required argument 'max_loss' (pos 4)"),
        (lambda: Tollgrave.find_bet_amount(1, 3, 1, "Agressive", 0),
         "find_bet_amount() missing required argument 'initial_balance_1' (pos 6)"),
        (lambda: Tollgrave.find_bet_amount(level=1, prog=3, base_unit=1, mode="Agressive", balance=0,
                                           initial_balance_1=0),
         "find_bet_amount() missing required argument 'Level' (pos 1)"),
        (lambda: Tollgrave.Tollgrave_Strategy(), "Tollgrave_Strategy() missing required argument 'casino' (pos 1)"),
        (lambda: Tollgrave.Tollgrave_Optimal_Base_Unit("c", "t", "USD", 100, 10, 50, 1),
         "Tollgrave_Optimal_Base_Unit() takes at most 6 arguments (7 given)"),
        (lambda: Tollgrave.Tollgrave_Simulator(1, 100, 10, **{1: 50}), "keywords must be strings"),
    ],
)
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


def test_binding_errors_come_before_the_body(monkeypatch):
    calls = []
    monkeypatch.setattr(Tollgrave, "Tollgrave_Simulator", lambda *a: calls.append(a) or "yes")
    with pytest.raises(TypeError):
        Tollgrave.Tollgrave_Percentage(1, 100, 10)
    with pytest.raises(TypeError):
        Tollgrave.Tollgrave_Percentage(1, 100, 10, 50, goal=10)
    assert calls == []


@pytest.mark.parametrize(
    "kwargs",
    [
        dict(Level=2, prog=3, base_unit=0.5, mode="Agressive", balance=0, initial_balance_1=0),
        dict(initial_balance_1=0, balance=0, mode="Agressive", base_unit=0.5, prog=3, Level=2),
    ],
)
def test_keywords_in_any_order(kwargs):
    assert Tollgrave.find_bet_amount(**kwargs) == 13.5
    assert Tollgrave.find_bet_amount(2, 3, **{k: v for k, v in kwargs.items() if k not in ("Level", "prog")}) == 13.5
