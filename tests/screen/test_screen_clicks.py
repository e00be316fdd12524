"""Clicks on the page: each confirmed on the screen or recorded as refused, so that the host's
ledger and the page's account agree whatever the table did with them."""
import pytest

from refhost.table.money import to_cents
from screen_testing import move_to, shown

# Chromium shows the page: a browser test, as the sanitized run (which Chromium cannot start
# under, with the sanitizer preloaded) counts them.
pytestmark = pytest.mark.browser


def test_a_click_after_the_window_closed_is_refused_and_the_ledgers_agree(screen_table):
    table, page, clock = screen_table
    table.open()
    move_to(clock, page, "open")
    table.select_chip(2)
    assert table.place(3) is True
    assert table.double() is True, table.rejected
    move_to(clock, page, "closed")
    assert table.place(5) is False
    assert table.double() is False
    round_no = page.table.round
    [chip, double] = table.rejected
    assert (chip.round, chip.action, chip.reason) == (round_no, "chip on street 5", "betting closed")
    assert (double.action, double.reason) == ("double", "betting closed")
    clicks = table.ledger.rounds[round_no]
    # The engine counts what it asked for: the refused chip, and the refused double of it all.
    assert clicks.confirmed == {3: 400} and clicks.asked == {3: 800, 5: 400}
    move_to(clock, page, "open")
    shown(table.reader, lambda o: o.round > round_no)
    table.watcher.look()
    record = next(r for r in table.rounds if r.round == round_no)
    posted = page.table.rounds[-1]
    assert (record.number, to_cents(record.stake), record.won, record.rejected) == \
        (posted.number, 400, posted.won, 2)
    assert table.ledger.balance == page.account_cents == table.reader.observe().balance


def test_a_refused_click_while_open_is_recorded_too(screen_table):
    table, page, clock = screen_table
    table.open()
    move_to(clock, page, "open")
    assert table.double() is False      # nothing on the layout to double
    [refused] = table.rejected
    assert refused.reason == "refused by the table"
    assert table.ledger.balance == page.account_cents


def test_a_chip_the_table_lacks_is_an_error_and_no_click(screen_table):
    table, page, _ = screen_table
    table.open()
    clicks = table.clicker.clicks
    with pytest.raises(ValueError, match="no chip of 3"):
        table.select_chip(3)
    assert table.clicker.clicks == clicks


def test_the_mouse_in_a_corner_stops_the_clicking(screen_table):
    import pyautogui

    table, page, clock = screen_table
    table.open()
    move_to(clock, page, "open")
    table.select_chip(1)
    pyautogui.moveTo(0, 0)
    try:
        with pytest.raises(pyautogui.FailSafeException):
            table.place(1)
    finally:
        pyautogui.FAILSAFE = False
        pyautogui.moveTo(300, 300)
        pyautogui.FAILSAFE = True
    assert page.table.layout == {} and table.rejected == []


class LateClicker:
    """Clicks only once the page's table has gone on to the next round's betting: a click that
    was aimed in one round and lands in the next."""

    def __init__(self, clicker, clock, page):
        self.clicker, self.clock, self.page = clicker, clock, page
        self.clicks = 0

    def click(self, field):
        table = self.page.table
        round_no = table.round
        while table.phase() != "open" or table.round == round_no:   # phase() catches up first
            self.clock.sleep(0.25)
        self.clicker.click(field)


def test_a_click_that_lands_in_the_next_round_is_taken_there(screen_table):
    table, page, clock = screen_table
    table.open()
    move_to(clock, page, "open")
    table.select_chip(5)
    bet_round = page.table.round
    table.clicker = LateClicker(table.clicker, clock, page)
    assert table.place(9) is True
    clicks = table.ledger.rounds
    assert clicks[bet_round].asked == {9: 500} and clicks[bet_round].confirmed == {}
    assert clicks[bet_round + 1].confirmed == {9: 500}
    assert table.rejected == [] and table.lost == []
    assert table.ledger.balance == page.account_cents == table.reader.observe().balance
