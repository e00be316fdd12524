"""The three ledgers held against each other round by round, and a screen session's rounds
against the simulated table's: each difference named in the round it happened."""
from types import SimpleNamespace

from refhost.screen import ledgers
from refhost.screen.click_ledger import ClickLedger
from refhost.screen.watcher import round_record


def session(refuse_in_round_2):
    """Two bets of 2.00 on street 1 (rounds 1 and 2), the second refused when asked; the page
    shows what it took, the engine saves what it counted."""
    ledger = ClickLedger(10_000)
    rounds = []
    for round_no, number in ((1, 2), (2, 30)):
        refused = refuse_in_round_2 and round_no == 2
        ledger.chip(round_no, 1, 200, None if refused else round_no, 0.0,
                    "betting closed" if refused else None)
        ledger.settle(round_no, number)
        rounds.append(round_record(round_no, number, {} if refused else {1: 200},
                                   ledger.balance, 0.0, ledger.refused_in(round_no)))
    # The engine's saved balances: before each bet, then the last; 2 is on street 1 (12 x 2.00).
    engine = [[0, 1, 2], [100.0, 122.0, 120.0]]
    return SimpleNamespace(ledger=ledger, rounds=rounds), engine


def test_ledgers_that_agree_show_no_difference():
    table, engine = session(refuse_in_round_2=False)
    rows = ledgers.check(table, engine)
    assert [(r.round, r.host, r.engine, r.page) for r in rows] == [(1, 12_200, 12_200, 12_200),
                                                                    (2, 12_000, 12_000, 12_000)]
    assert all(r.differences() == [] for r in rows)


def test_a_refused_click_shows_in_its_own_round_only():
    table, engine = session(refuse_in_round_2=True)
    first, second = ledgers.check(table, engine)
    assert first.differences() == []
    assert second.refused == ("chip on street 1: betting closed",)
    assert second.differences() == ["the engine counted 2.00 staked, the page took 0.00",
                                    "engine balance 120.00, the page's 122.00"]
    assert second.host == second.page == 12_200


def test_the_rounds_part_from_the_simulated_table_where_a_click_was_refused():
    screen, _ = session(refuse_in_round_2=True)
    simulated, _ = session(refuse_in_round_2=False)
    assert ledgers.same_rounds(simulated.rounds, simulated.rounds) == []
    [line] = ledgers.same_rounds(screen.rounds, simulated.rounds)
    assert line == ("round 2: screen 30, no bet, balance 122.00, simulated 30, stake 2.00 lost, "
                    "balance 120.00 (1 clicks refused)")
    assert ledgers.same_rounds(screen.rounds[:1], simulated.rounds) == [
        "round 2: screen none, simulated 30, stake 2.00 lost, balance 120.00"]
