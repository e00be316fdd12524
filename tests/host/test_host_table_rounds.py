"""The simulated table's rounds on the virtual clock, driven in the order a live session calls it."""
import pytest

import Quantara
import Spindrel
from refhost.table.money import to_cents
from refhost.table.simulated_table import street_of

from refhost_testing import CASINO, TABLE


def advance_to_phase(table, clock, phase):
    while table.phase() != phase:
        clock.sleep(0.5)


def place(stake_per_street, streets, clock, balance, initial_balance):
    """Bet placement as the engine makes it: the host's plan, 0.1 s per street click."""
    total = round(9 * stake_per_street, 2)
    plan = Spindrel.optimize_bet_placement(CASINO, TABLE, "EUR", 9, total, 1)
    if plan == "Old way":
        combo = Spindrel.find_best_combination(CASINO, TABLE, "EUR", stake_per_street, 1)
        for chip, count in combo.items():
            Spindrel.click_at_base_unit(CASINO, TABLE, "EUR", chip, balance, initial_balance, 1)
            for street in sorted(streets):
                for _ in range(count):
                    Spindrel.click_on_triple(CASINO, TABLE, street)
                    clock.sleep(0.1)
    else:
        bets, doubles = plan
        for chip, presses in zip(bets, doubles):
            Spindrel.click_at_base_unit(CASINO, TABLE, "EUR", chip, balance, initial_balance, 1)
            for street in sorted(streets):
                Spindrel.click_on_triple(CASINO, TABLE, street)
                clock.sleep(0.1)
            for _ in range(presses):
                Spindrel.click_at_double(CASINO, TABLE, initial_balance, 1)
                clock.sleep(0.21)
    return to_cents(total)


def play(table, clock, stake_per_street, passes):
    """Start-up observation, then betting passes; returns (round bet on, number settled) pairs."""
    streets = list(range(1, 10))
    balance = to_cents(table.account_balance)
    start = table.account_balance
    if Spindrel.can_I_bet(CASINO, TABLE):
        history = [Spindrel.result_check(CASINO, TABLE, i) for i in range(1, 14)]
        assert history == table.history[:13]
    Spindrel.bet_time_closed(CASINO, TABLE)
    if Spindrel.can_I_bet(CASINO, TABLE):
        Spindrel.result_check(CASINO, TABLE, 1)
    settled = []
    bet_round = None
    for _ in range(passes):
        if Spindrel.can_I_bet(CASINO, TABLE):
            bet_round = table.round
            balance -= place(stake_per_street, streets, clock, balance / 100, start)
        if Spindrel.bet_time_closed(CASINO, TABLE) and Spindrel.can_I_bet(CASINO, TABLE):
            number = Spindrel.result_check(CASINO, TABLE, 1)
            if street_of(number) in streets:
                balance += 12 * to_cents(stake_per_street)
            settled.append((bet_round, number))
        clock.sleep(1)
    return settled, balance


@pytest.mark.parametrize("start_phase", ["open", "closed"])
@pytest.mark.parametrize("stake", [2, 0.4, 8, 7.3, 130])
def test_every_bet_is_settled_on_its_own_round(table, clock, start_phase, stake):
    table.account_balance = 100_000
    advance_to_phase(table, clock, start_phase)
    settled, balance = play(table, clock, stake, passes=12)

    assert len(settled) == 12
    rounds = [r for r, _ in settled]
    assert rounds == list(range(rounds[0], rounds[0] + 12)), "a bet in every round"
    by_round = {r.round: r for r in table.rounds}
    for bet_round, number in settled:
        assert by_round[bet_round].number == number
        assert by_round[bet_round].stake == round(9 * stake, 2)
    assert not table.rejected
    assert to_cents(table.account_balance) == balance


def test_can_I_bet_waits_for_the_next_round_and_bet_time_closed_for_the_close(table, clock):
    advance_to_phase(table, clock, "closed")
    closed_round = table.round
    assert Spindrel.can_I_bet(CASINO, TABLE) is True
    assert table.phase() == "open" and table.round == closed_round + 1
    assert Spindrel.result_check(CASINO, TABLE, 1) == table.rounds[-1].number
    opened = clock.time()
    assert Spindrel.can_I_bet(CASINO, TABLE) is True
    assert clock.time() == opened, "no wait while betting is open"
    assert Spindrel.bet_time_closed(CASINO, TABLE) is True
    assert clock.time() == pytest.approx(opened + table.betting_window)
    assert table.phase() == "closed" and table.round == closed_round + 1
    assert Spindrel.bet_time_closed(CASINO, TABLE) is True
    assert clock.time() == pytest.approx(opened + table.betting_window), "no wait once closed"


def test_a_stalled_table_answers_false_after_the_longest_wait(table, clock):
    advance_to_phase(table, clock, "closed")
    table.stall(10 * table.max_wait)
    before = clock.time()
    assert Spindrel.can_I_bet(CASINO, TABLE) is False
    assert clock.time() == pytest.approx(before + table.max_wait)
    assert table.phase() == "waiting"
    clock.sleep(10 * table.max_wait)
    assert Spindrel.can_I_bet(CASINO, TABLE) is True


def test_result_check_reads_the_history_latest_first(table, clock):
    before = list(table.history)
    advance_to_phase(table, clock, "open")
    advance_to_phase(table, clock, "closed")
    Spindrel.can_I_bet(CASINO, TABLE)
    posted = table.rounds[-1].number
    assert [Spindrel.result_check(CASINO, TABLE, i) for i in (1, 2, 3)] == [posted, *before[:2]]
    assert all(0 <= n <= 36 for n in table.history)
    with pytest.raises(ValueError):
        Spindrel.result_check(CASINO, TABLE, 0)
    with pytest.raises(IndexError):
        Spindrel.result_check(CASINO, TABLE, len(table.history) + 1)


def test_the_seed_fixes_history_rounds_and_wheel(clock, tmp_path):
    def run(seed):
        Spindrel.configure(clock=clock, data_dir=tmp_path, seed=seed)
        t = Spindrel.get_table(CASINO, TABLE)
        clock.sleep(200)
        return t.history[:], [Quantara.spin_wheel() for _ in range(20)]

    first = run(11)
    assert run(11) == first
    assert run("11") == first, "a seed from the command line agrees with one from the environment"
    assert run(12) != first


def test_tables_are_separate_and_configure_starts_afresh(host, tmp_path):
    a = Spindrel.get_table(CASINO, "Lightning")
    b = Spindrel.get_table(CASINO, "Auto")
    assert a is not b and a is Spindrel.get_table(CASINO, "Lightning")
    assert Spindrel.max_bets(CASINO, "Auto")[2] == 500
    assert Spindrel.get_base_units(CASINO, "Auto", "EUR") == [0.1, 0.5, 1, 5]
    Spindrel.configure(clock=host.clock, data_dir=tmp_path, seed=7)
    assert Spindrel.get_table(CASINO, "Lightning") is not a


def test_light_mode_mute_and_speech(table, capsys):
    table.light_polls = 2
    assert [Spindrel.is_light(CASINO, TABLE) for _ in range(3)] == [True, True, False]
    Spindrel.mute(CASINO, TABLE)
    Spindrel.speak_message()
    assert table.muted
    assert capsys.readouterr().out == f"Spindrel says: {Spindrel.SPOKEN_TEXT}\n"
