"""Records in SQLite, the report e-mail (outbox and SMTP), the balance chart and the time format."""
import email
import email.policy
import socket
import sqlite3

import pytest

import Spindrel
import Veltrace
from refhost.table import host as refhost_host
from refhost.storage import mail

REPORT = ("Evolution", "Lightning", "player@example.org", "Won", "EUR", 1, 100.004, 120.5, 20,
          "0:05:40", "Tollgrave")


def test_records_keep_types_and_attach_the_balance_series(host):
    Spindrel.save_balance([0, 1, 2])
    Spindrel.save_balance([100, 91.0, 120.5])
    Spindrel.save_data(["05/03/2025", "Evolution", "Tollgrave", 1, 100.004, 20, 120.5, "Won",
                        "0:05:40"])
    Spindrel.save_balance([0])
    Spindrel.save_data(["06/03/2025", "Evolution", "Tollgrave", 0.5, 100, 20, 80.0, "Lost",
                        "0:01:00"])

    first, second = host.records.sessions()
    assert {k: first[k] for k in ("date", "base_unit", "initial_balance", "final_balance",
                                  "result", "total_time")} == {
        "date": "05/03/2025", "base_unit": 1, "initial_balance": 100.004,
        "final_balance": 120.5, "result": "Won", "total_time": "0:05:40"}
    assert type(first["base_unit"]) is int and type(second["initial_balance"]) is int
    assert host.records.series(first["id"]) == [[0, 1, 2], [100, 91.0, 120.5]]
    assert host.records.series(second["id"]) == [[0]]
    with sqlite3.connect(Spindrel.database_path()) as con:
        assert con.execute("SELECT count(*) FROM balance_series").fetchone() == (3,)


def test_a_record_has_nine_items(host):
    with pytest.raises(ValueError, match="9 items"):
        Spindrel.save_data(["05/03/2025", "Evolution"])


def row(base_unit=1, initial_balance=100, goal=20, final_balance=120.5, result="Won"):
    return ["05/03/2025", "Evolution", "Tollgrave", base_unit, initial_balance, goal,
            final_balance, result, "0:05:40"]


@pytest.mark.parametrize("amounts", [
    (1, 100, 10 ** 19, 100.5),                       # past SQLite's 64-bit INTEGER
    (0.5, 2 ** 63, -(2 ** 63) - 1, 10 ** 400),       # either side of it, and far past a float
    (0.1, 1e308, 0.30000000000000004, float("inf")),
    (1, 10 ** 5000, 1, 1.0),                         # past Python's int-to-decimal-text limit
])
def test_any_amount_the_engine_hands_over_is_kept_exactly(host, amounts):
    Spindrel.save_balance([0, 1])
    Spindrel.save_balance([amounts[1], amounts[3]])
    Spindrel.save_data(row(*amounts))
    [saved] = host.records.sessions()
    got = tuple(saved[k] for k in ("base_unit", "initial_balance", "goal", "final_balance"))
    assert got == amounts and [type(v) for v in got] == [type(v) for v in amounts]
    assert host.records.series(saved["id"]) == [[0, 1], [amounts[1], amounts[3]]]
    with sqlite3.connect(Spindrel.database_path()) as con:
        # Other readers still find a number in the money columns where SQLite can hold one.
        assert con.execute("SELECT typeof(base_unit) FROM sessions").fetchone()[0] in (
            "integer", "real")


def test_a_failed_save_leaves_nothing_and_the_next_session_keeps_its_own_series(host):
    Spindrel.save_balance([0, 1, 2])
    Spindrel.save_balance([100, 91, 82])
    with pytest.raises(ValueError, match="9 items"):
        Spindrel.save_data(row()[:8])
    assert host.records.series_counts() == {}
    Spindrel.save_balance([0])
    Spindrel.save_balance([100])
    Spindrel.save_data(row(final_balance=100, result="Tied"))
    [saved] = host.records.sessions()
    assert host.records.series(saved["id"]) == [[0], [100]]


def test_a_session_is_written_in_one_transaction(host):
    # The database refuses the second series halfway through the save, as a full disk would.
    host.records.ensure()
    with sqlite3.connect(Spindrel.database_path()) as con:
        con.execute("CREATE TRIGGER full BEFORE INSERT ON balance_series WHEN NEW.length = 2 "
                    "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")
    Spindrel.save_balance([0, 1, 2])
    Spindrel.save_balance([100, 91])
    # The host notes the failure and lets the session go on to its report and chart.
    Spindrel.save_data(row())
    assert host.faults == {"record": "database or disk is full"} and host.saved == []
    with sqlite3.connect(Spindrel.database_path()) as con:
        assert con.execute("SELECT (SELECT count(*) FROM sessions), "
                           "(SELECT count(*) FROM balance_series)").fetchone() == (0, 0)
    assert host.records.sessions() == []


def test_records_made_before_the_exact_amounts_keep_their_sessions(host):
    Spindrel.database_path().parent.mkdir(parents=True)
    with sqlite3.connect(Spindrel.database_path()) as con:
        con.executescript("""
            CREATE TABLE sessions (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, date TEXT,
                casino TEXT, strategy TEXT, base_unit, initial_balance, goal, final_balance,
                result TEXT, total_time TEXT);
            CREATE TABLE balance_series (id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL,
                session_id INTEGER REFERENCES sessions(id), length INTEGER NOT NULL,
                points TEXT NOT NULL);
            INSERT INTO sessions VALUES (1, '2025-03-05T10:00:00', '05/03/2025', 'Evolution',
                'Tollgrave', 0.5, 30, 4, 34.5, 'Won', '0:01:00');
            INSERT INTO balance_series VALUES (1, '2025-03-05T10:00:00', 1, 2, '[0, 1]');
            INSERT INTO balance_series VALUES (2, '2025-03-05T10:00:00', NULL, 1, '[9]');
        """)
    Spindrel.save_balance([0])
    Spindrel.save_balance([10 ** 19])
    Spindrel.save_data(row(initial_balance=10 ** 19, final_balance=10 ** 19, result="Tied"))
    old, new = host.records.sessions()
    assert (old["base_unit"], old["final_balance"], old["report"]) == (0.5, 34.5, None)
    assert host.records.series(old["id"]) == [[0, 1]]
    assert (new["initial_balance"], host.records.series(new["id"])) == (10 ** 19, [[0], [10 ** 19]])


def test_report_and_chart_are_noted_on_the_session_the_host_saved(host):
    Spindrel.save_balance([0])
    Spindrel.save_balance([100])
    Spindrel.save_data(row())
    # Another host saves into the same records in between: its row is not this host's session.
    refhost_host.Host(clock=host.clock, data_dir=host.data_dir).save_data(row(result="Lost"))
    Spindrel.send_email(*REPORT, from_addr="support@tollgrave.example")
    graph = Veltrace.LiveGraph("Live Stats", "Tollgrave", "", 100)
    graph.run()
    mine, other = host.records.sessions()
    assert (mine["report"], mine["chart"], mine["table_name"]) == (
        str(host.sent[0][1]), str(graph.png_path), "Lightning")
    assert (other["report"], other["chart"]) == (None, None)


def _check_report(msg):
    assert msg["Subject"] == "Tollgrave session on Evolution Lightning: Won"
    assert msg["From"] == "support@tollgrave.example" and msg["To"] == "player@example.org"
    body = msg.get_content()
    for line in ("Result:           Won", "Starting balance: 100.004", "Final balance:    120.5",
                 "Session time:     0:05:40"):
        assert line in body


def test_report_goes_to_the_outbox_without_a_server(host):
    Spindrel.send_email(*REPORT, from_addr="support@tollgrave.example")
    (how, path), = host.sent
    assert how == "outbox" and path.parent == Spindrel.outbox_dir()
    _check_report(email.message_from_bytes(path.read_bytes(), policy=email.policy.default))


def test_report_is_sent_to_the_configured_smtp_server(clock, tmp_path, smtp_sink):
    server = smtp_sink.server_address
    host = Spindrel.configure(clock=clock, data_dir=tmp_path, smtp=server)
    Spindrel.send_email(*REPORT, from_addr="support@tollgrave.example")
    (envelope, data), = smtp_sink.received
    assert envelope == {"from": "<support@tollgrave.example>", "to": ["<player@example.org>"]}
    _check_report(email.message_from_bytes(data, policy=email.policy.default))
    assert host.sent == [("smtp", f"{server[0]}:{server[1]}")]
    assert not Spindrel.outbox_dir().exists()


def test_report_falls_back_to_the_outbox_when_the_server_is_down(clock, tmp_path, capsys):
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        closed = probe.getsockname()
    host = Spindrel.configure(clock=clock, data_dir=tmp_path, smtp=closed)
    Spindrel.send_email(*REPORT, from_addr="support@tollgrave.example")
    (how, path), = host.sent
    assert how == "outbox" and path.exists()
    assert f"could not be sent to {closed[0]}:{closed[1]}" in capsys.readouterr().out


def test_smtp_server_from_the_environment(monkeypatch, tmp_path):
    monkeypatch.setenv("TOLLGRAVE_SMTP", "mail.example.org:2525")
    assert Spindrel.configure(data_dir=tmp_path).smtp == ("mail.example.org", 2525)
    monkeypatch.setenv("TOLLGRAVE_SMTP", "no-port")
    with pytest.raises(ValueError, match="host:port"):
        Spindrel.configure(data_dir=tmp_path)


def test_live_graph_copies_its_points_and_draws_a_png(host):
    xs, ys = [0], [100]
    graph = Veltrace.LiveGraph("Live Stats", "Tollgrave", "assets/Spindrel_logo.ico", 100)
    graph.update_graph("Tollgrave", xs, ys, 0)
    xs.append(1)
    ys.append(91.0)
    assert graph.series == {"Tollgrave": ([0], [100])}
    graph.update_graph("Tollgrave", xs, ys, 9)
    graph.keep_alive()
    graph.run()
    assert graph.png_path.parent == host.data_dir / "charts"
    assert graph.png_path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert host.graphs == [graph]
    again = Veltrace.LiveGraph("Live Stats", "Tollgrave", "", 100)
    again.run()
    assert again.png_path != graph.png_path and again.png_path.exists()


class Interloper:
    """A report whose bytes, while they are being made, let another host write its own."""

    def __init__(self, other):
        self.other = other

    def __bytes__(self):
        self.other()
        return b"first"


@pytest.mark.parametrize("kind", ["report", "chart"])
def test_two_hosts_never_take_the_same_number(host, kind, monkeypatch):
    taken = []
    if kind == "report":
        second = lambda: mail.write_to_outbox(b"second", host.outbox_dir)  # noqa: E731
        mine = mail.write_to_outbox(Interloper(lambda: taken.append(second())), host.outbox_dir)
        assert (mine.read_bytes(), taken[0].read_bytes()) == (b"first", b"second")
    else:
        from matplotlib.figure import Figure
        real_savefig = Figure.savefig
        others = [Veltrace.LiveGraph("Live Stats", "Tollgrave", "", 100)]

        def savefig(fig, *args, **kwargs):
            if others:   # the first picture is being drawn: the other host draws its own
                taken.append(others.pop().run())
            return real_savefig(fig, *args, **kwargs)

        monkeypatch.setattr(Figure, "savefig", savefig)
        mine = Veltrace.LiveGraph("Live Stats", "Tollgrave", "", 100).run()
    [theirs] = taken
    assert mine != theirs and mine.parent == theirs.parent
    assert mine.exists() and theirs.exists()


@pytest.mark.parametrize("seconds, text", [
    (0, "0:00:00"), (59, "0:00:59"), (60, "0:01:00"), (3725, "1:02:05"), (90061, "25:01:01"),
])
def test_format_time(seconds, text):
    assert Spindrel.format_time(seconds) == text
