"""The host's one follower of the engine's ledger (refhost.jobs.ledger), in whole cents: the
balance, peak and level the live session keeps, whether it is moved on by the bets the host sees
or read off the balances the session saved, and the same state either way."""
import pytest
import tollgrave_odds

from refhost.jobs.ledger import Ledger, cents, followed


def play(path, unit=1, balance=100, progression=(2, 3)):
    """The ledger after bets of the path ("W" won, "L" lost), each at the next stake, and the
    balances the session would have saved."""
    ledger = Ledger(tollgrave_odds, unit, balance, progression)
    balances = [balance]
    for step in path:
        ledger.settle(ledger.next_stake(), step == "W")
        balances.append(ledger.balance)
    return ledger, balances


@pytest.mark.parametrize("path, balance, peak, losses", [
    ("", 100, 100, 0),
    ("W", 103, 103, 0),             # a new peak: the base stake
    ("WL", 94, 103, 1),             # one loss: 18 next
    ("WLW", 100, 103, 1),           # a win below the peak keeps the level
    ("WLWW", 106, 106, 0),          # a new peak again
    ("LLL", 100 - 9 - 18 - 54, 100, 3),
])
def test_the_ledger_keeps_balance_peak_and_level(path, balance, peak, losses):
    ledger, balances = play(path)
    assert (ledger.balance, ledger.peak, ledger.losses, ledger.level) == \
        (balance, peak, losses, losses - 1)
    # The balances the session saved lead to the same state.
    again = followed(tollgrave_odds, 1, [2, 3], 100, balances)
    assert (again.balance_cents, again.peak_cents, again.losses) == \
        (ledger.balance_cents, ledger.peak_cents, ledger.losses)
    assert again.next_stake() == tollgrave_odds.session_stake(1, [2, 3], losses)


def test_a_long_session_keeps_every_cent():
    # Floats would drift (100 - 1.8 + 2.4, fifty times, is 130.00000000000037); cents do not.
    ledger, balances = play("W" * 50, unit=0.2)
    assert ledger.balance == 130 and ledger.balance_cents == 13000
    assert followed(tollgrave_odds, 0.2, [2, 3], 100, balances).balance_cents == 13000


@pytest.mark.parametrize("balances", [
    [100, 103, 95],             # 8 off, where the next stake of 9 makes 94 or 106
    [100, 100.5],               # no bet of 9 gives it
])
def test_balances_that_do_not_follow_the_progression_are_told(balances):
    assert followed(tollgrave_odds, 1, [2, 3], 100, balances) is None
    ledger = Ledger(tollgrave_odds, 1, 100, [2, 3])
    assert ledger.follow(91) and not ledger.follow(90) and ledger.balance == 91


def test_engine_floats_become_whole_cents_through_their_decimal_text():
    assert cents(0.1 + 0.2) == 30 and cents(100.6) == 10060 and cents(2) == 200
