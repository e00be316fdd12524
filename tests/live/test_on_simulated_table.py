"""Whole live sessions on the reference host's simulated table, on a virtual clock:
each ends with its result, the table agrees with the session about the money,
and the record, the balance series, the report and the chart are where the host keeps them."""
import email
import email.policy
import json
import re
from datetime import datetime

import pytest

import Spindrel
import Tollgrave
import Veltrace
from live_script import SENDER
from refhost.table import host as refhost_host
from refhost.table.clock import VirtualClock
import tollgrave_odds
from refhost.jobs.ledger import followed
from refhost.jobs.stop_reason import next_stake, why_stopped

CASINO, TABLE, CURRENCY, VERSION, TO_ADDR = "Evolution", "Lightning", "EUR", "v1", "me@example.org"


@pytest.fixture
def table_host(tmp_path, monkeypatch):
    """A fresh reference host on a virtual clock, shared with the session; restored afterwards."""
    monkeypatch.setattr(refhost_host, "_current", refhost_host._current)
    clock = VirtualClock()
    monkeypatch.setattr(Tollgrave, "time", clock)
    monkeypatch.setattr(Tollgrave, "Spindrel", Spindrel)
    monkeypatch.setattr(Tollgrave, "Veltrace", Veltrace)
    monkeypatch.setenv("APPDATA", str(tmp_path / "appdata"))

    def start(seed, smtp=None, data="data"):
        return Spindrel.configure(clock=clock, data_dir=tmp_path / data, seed=seed, smtp=smtp)

    return start


def play(host, *, base_unit=1, initial_balance=1000, goal=10, max_loss=1000, number=(2,),
         liveStats=False):
    """Plays one session with the table's account at the session's initial balance."""
    table = host.table(CASINO, TABLE)
    table.account_balance = initial_balance
    dates = {datetime.now().strftime("%d/%m/%Y")}
    began = host.clock.time()
    Tollgrave.Tollgrave_Strategy(CASINO, TABLE, CURRENCY, base_unit, initial_balance, goal,
                                 max_loss, number if number == 0 else list(number), TO_ADDR,
                                 VERSION, liveStats)
    dates.add(datetime.now().strftime("%d/%m/%Y"))
    [record] = host.records.sessions()
    spins, balances = host.records.series(record["id"])
    assert record["date"] in dates
    assert record["total_time"] == Spindrel.format_time(int(host.clock.time() - began))
    assert [record[k] for k in ("casino", "strategy", "base_unit", "initial_balance", "goal")] \
        == [CASINO, "Tollgrave", base_unit, initial_balance, goal]
    assert balances[-1] == record["final_balance"]
    assert spins == list(range(len(spins)))  # one point per bet, then the final one
    return table, record, balances


def rounds_bet(table):
    return [r for r in table.rounds if r.stake]


def report_from_outbox(host):
    [path] = sorted(host.outbox_dir.iterdir())
    return email.message_from_bytes(path.read_bytes(), policy=email.policy.default)


DEFAULTS = dict(base_unit=1, initial_balance=1000, goal=10, max_loss=1000, number=(2,))

# (name, seed, session, result, made of chips exactly, why it stopped)
SESSIONS = [
    ("won", 11, dict(goal=5), "Won", True, r"the goal was reached: balance 1,00\d\.\d\d, goal 1,005\.00"),
    ("lost at the loss floor", 12,
     dict(initial_balance=100, goal=10 ** 9, max_loss=30, number=()), "Lost", True,
     r"the next stake [\d.]+ would take the balance [\d.]+ below the loss floor 70\.00"),
    ("table limit after the first loss", 13,
     dict(initial_balance=20000, goal=10 ** 9, max_loss=20000, number=(1001,)), "Table Limit", True,
     r"the next stake per street 1,001\.00 is above the table's limit 1,000\.00"),
    ("tied: the first stake is beyond the loss floor", 14, dict(max_loss=5), "Tied", True,
     r"no bet: the first stake 9\.00 was already beyond the loss floor 995\.00 \(balance 1,000\.00\)"),
    ("won with stakes the chips cannot make", 15, dict(base_unit=0.3, goal=3, number=(3,)), "Won",
     False, r"the goal was reached: .*"),
]


def stop_of(table, session, balances):
    s = {**DEFAULTS, **session}
    return dict(base_unit=s["base_unit"], progression=list(s["number"]),
                initial_balance=s["initial_balance"], goal=s["goal"], max_loss=s["max_loss"],
                street_limit=table.limit, balances=balances)


@pytest.mark.parametrize("name, seed, session, result, exact, why", SESSIONS,
                         ids=[s[0] for s in SESSIONS])
def test_session_on_the_table(table_host, name, seed, session, result, exact, why):
    host = table_host(seed)
    table, record, balances = play(host, **session)
    assert re.fullmatch(why, why_stopped(**stop_of(table, session, balances)))

    assert record["result"] == result
    staked = rounds_bet(table)
    assert len(staked) == len(balances) - 1
    assert table.rejected == []
    if exact:
        assert table.account_balance == record["final_balance"]
        # The session's running balance is the table's settled one, round by round.
        assert [r.balance for r in staked] == balances[1:]
    report = report_from_outbox(host)
    assert report["From"] == SENDER and report["To"] == TO_ADDR
    assert report["Subject"] == f"Tollgrave session on {CASINO} {TABLE}: {result}"
    assert f"{record['final_balance']}" in report.get_content()


@pytest.mark.parametrize("name, seed, session, result, exact, why", SESSIONS,
                         ids=[s[0] for s in SESSIONS])
def test_the_loop_test_the_host_follows_ends_the_session_with_its_result(
        table_host, name, seed, session, result, exact, why):
    table, record, balances = play(table_host(seed), **session)
    stop = stop_of(table, session, balances)
    losses = followed(tollgrave_odds, stop["base_unit"], stop["progression"],
                      stop["initial_balance"], balances).losses
    # The last balance stops the session, with the result the session reported.
    ended = tollgrave_odds.session_stop(stop["base_unit"], stop["initial_balance"], stop["goal"],
                                        stop["max_loss"], stop["progression"], table.limit,
                                        balances[-1], losses)
    assert ended is not None and ended[1] == record["result"]


@pytest.mark.parametrize("name, seed, session, widen", [
    ("lost at the loss floor", 12,
     dict(initial_balance=100, goal=10 ** 9, max_loss=30, number=()), "floor"),
    ("lost at the loss floor with a progression", 16,
     dict(initial_balance=300, goal=10 ** 9, max_loss=200, number=(3, 2, 4)), "floor"),
    ("table limit after the first loss", 13,
     dict(initial_balance=20000, goal=10 ** 9, max_loss=20000, number=(1001,)), "limit"),
], ids=lambda v: v if isinstance(v, str) else "")
def test_the_stake_named_as_the_stop_is_the_one_the_session_places_with_room_for_it(
        table_host, name, seed, session, widen):
    table, _, balances = play(table_host(seed), **session)
    stake = next_stake(1, list(session["number"]), session["initial_balance"], balances)
    assert stake is not None

    # The same session on the same table, with just enough room for that stake: it places it.
    wider = dict(session)
    if widen == "floor":
        wider["max_loss"] = session["initial_balance"] - (balances[-1] - stake)
    host = table_host(seed, data="wider")
    if widen == "limit":
        host.table(CASINO, TABLE).limit = round(stake / 9, 2)
    again, _, _ = play(host, **wider)
    bets = rounds_bet(again)
    assert [r.stake for r in bets[:len(balances) - 1]] == [r.stake for r in rounds_bet(table)]
    assert bets[len(balances) - 1].stake == stake


def test_progression_handed_over_in_the_settings_file_with_the_chart(table_host, tmp_path):
    settings = tmp_path / "appdata" / "Marrowick_Roulette" / "form_data.txt"
    settings.parent.mkdir(parents=True)
    settings.write_text(json.dumps({"Tollgrave_progs": "3, 3"}))
    host = table_host(21)

    table, record, balances = play(host, goal=20, number=0, liveStats=True)

    assert settings.read_text() == ""
    assert record["result"] == "Won"
    stakes = [r.stake for r in rounds_bet(table)]
    assert set(stakes) <= {9, 27, 81, 162, 324}   # 9 times 1, 3, 3 * 3, then doubling
    assert 27 in stakes
    [chart] = host.graphs
    assert chart.series["Tollgrave"] == (list(range(len(balances))), balances)
    assert chart.png_path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def test_report_received_over_smtp_on_loopback(table_host, smtp_sink):
    host = table_host(31, smtp=smtp_sink.server_address)
    _, record, _ = play(host, goal=5)

    assert not host.outbox_dir.exists()
    [(_, raw)] = smtp_sink.received
    report = email.message_from_bytes(raw, policy=email.policy.default)
    assert report["From"] == SENDER and report["To"] == TO_ADDR
    assert report["Subject"] == f"Tollgrave session on {CASINO} {TABLE}: {record['result']}"
