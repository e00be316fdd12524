"""The table's own account: chips debited as they land, the layout settled at each result."""
import pytest

import Spindrel
from refhost_testing import CASINO, TABLE


def open_round(table, clock):
    while table.phase() != "open":
        clock.sleep(0.5)


def post(table, clock, number, monkeypatch):
    """Let the running round end on ``number``."""
    monkeypatch.setattr(table._rng, "randint", lambda a, b: number)
    Spindrel.bet_time_closed(CASINO, TABLE)
    Spindrel.can_I_bet(CASINO, TABLE)
    return table.rounds[-1]


def lay(chip, streets, doubles=0):
    Spindrel.click_at_base_unit(CASINO, TABLE, "EUR", chip, 0, 0, 1)
    for street in streets:
        Spindrel.click_on_triple(CASINO, TABLE, street)
    for _ in range(doubles):
        Spindrel.click_at_double(CASINO, TABLE, 0, 1)


@pytest.mark.parametrize("chip, streets, doubles, number, balance, won", [
    (1, [1, 2, 3], 0, 5, 109.0, True),          # street 2 pays 11 to 1, stake back
    (1, [1, 2, 3], 0, 10, 97.0, False),
    (1, [1, 2, 3], 0, 0, 97.0, False),          # zero belongs to no street
    (0.5, [4], 1, 12, 111.0, True),             # the double press doubles the layout
    (0.2, list(range(1, 10)), 2, 27, 102.4, True),
    (0.2, [9], 0, 28, 99.8, False),
])
def test_settlement(table, clock, monkeypatch, chip, streets, doubles, number, balance, won):
    table.account_balance = 100
    open_round(table, clock)
    lay(chip, streets, doubles)
    record = post(table, clock, number, monkeypatch)
    assert (record.number, record.won, record.balance) == (number, won, balance)
    assert table.account_balance == balance
    assert table.layout == {} and table.stake_on_layout == 0


@pytest.mark.parametrize("set_up, action, reason", [
    (lambda t: setattr(t, "limit", 2), lambda: lay(2, [1, 1]), "above the street limit"),
    (lambda t: setattr(t, "limit", 2), lambda: lay(2, [1], doubles=1), "above the street limit"),
    (lambda t: setattr(t, "account_balance", 1), lambda: lay(2, [1]), "balance too low"),
    (lambda t: None, lambda: Spindrel.click_at_double(CASINO, TABLE, 0, 1), "nothing to double"),
    (lambda t: None, lambda: Spindrel.click_on_triple(CASINO, TABLE, 4), "no chip selected"),
])
def test_refused_clicks_leave_the_account_alone(table, clock, set_up, action, reason):
    open_round(table, clock)
    set_up(table)
    before = table.account_balance
    action()
    assert table.rejected[-1].reason == reason
    assert table.account_balance == before - table.stake_on_layout


def test_clicks_after_betting_closed_are_refused(table, clock):
    open_round(table, clock)
    Spindrel.bet_time_closed(CASINO, TABLE)
    before = table.account_balance
    lay(1, [1])
    assert [r.reason for r in table.rejected] == ["betting closed"]
    assert table.account_balance == before and table.layout == {}


@pytest.mark.parametrize("call", [
    lambda: Spindrel.click_on_triple(CASINO, TABLE, 13),
    lambda: Spindrel.click_on_triple(CASINO, TABLE, True),
    lambda: Spindrel.click_at_base_unit(CASINO, TABLE, "EUR", 0.3, 0, 0, 1),
])
def test_impossible_clicks_raise(table, call):
    with pytest.raises(ValueError):
        call()
