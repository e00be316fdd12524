"""A mail server that stalls, dribbles or goes away never costs the report: the exchange has one
deadline, and a report that was not sent is in the outbox."""
import pytest

import Spindrel
from refhost.storage import mail
from refhost.storage.mail import is_host_name, parse_server
from smtp_sink import fake_smtp

REPORT = ("Evolution", "Lightning", "player@example.org", "Won", "EUR", 1, 100, 120, 20,
          "0:05:00", "Tollgrave")


def dribbling(conn, stop):
    """A '220-' continuation line now and then, never the last line of the greeting."""
    with conn:
        while not stop.wait(0.3):
            try:
                conn.sendall(b"220-still here\r\n")
            except OSError:
                return


def test_a_server_that_never_finishes_its_greeting_is_given_up_at_the_deadline(host,
                                                                                monkeypatch,
                                                                                capsys):
    monkeypatch.setattr(mail, "DEADLINE", 1.5)
    with fake_smtp(dribbling) as (server, accepted):
        host.smtp = server
        Spindrel.send_email(*REPORT)
    assert accepted.is_set()
    (how, path), = host.sent
    assert how == "outbox" and path.read_bytes().startswith(b"Subject: Tollgrave session")
    assert capsys.readouterr().out == (f"Spindrel: the report could not be sent to "
                                       f"{server[0]}:{server[1]} (no answer within 1.5 s); kept "
                                       f"in {path}\n")


def test_ctrl_c_while_the_server_stalls_keeps_the_report(host, monkeypatch):
    def interrupted(*args, **kwargs):
        raise KeyboardInterrupt
    monkeypatch.setattr(mail, "send", interrupted)
    host.smtp = ("127.0.0.1", 25)
    with pytest.raises(KeyboardInterrupt):
        Spindrel.send_email(*REPORT)
    (how, path), = host.sent
    assert how == "outbox" and path.exists()


@pytest.mark.parametrize("name, ok", [
    ("mail.example.org", True), ("localhost", True), ("127.0.0.1", True), ("::1", True),
    ("mail.example.org.", True), ("a" * 63 + ".org", True),
    ("mail..example.org", False), (".example.org", False), ("-mail.example.org", False),
    ("mail-.example.org", False), ("mail_relay.example.org", False), ("a" * 64 + ".org", False),
    ("m\u00e4il.example.org", False), ("mail.example.org/x", False), ("", False),
    (".".join(["abcdefg"] * 32), False),
])
def test_host_names(name, ok):
    assert is_host_name(name) is ok


def test_a_server_name_that_no_connection_could_reach_is_refused_up_front():
    with pytest.raises(ValueError, match=r"'mail..example.org' is not a host name or an IP "
                                         r"address \(in 'mail..example.org:25'\)"):
        parse_server("mail..example.org:25")
    assert parse_server("[::1]:2525") == ("::1", 2525)


def test_a_server_name_that_fails_past_the_check_still_leaves_the_report_in_the_outbox(host,
                                                                                        capsys):
    # Set on the host directly, as a caller that skipped parse_server would: the name cannot
    # even be encoded for the resolver (UnicodeError).
    host.smtp = ("mail..example.org", 25)
    Spindrel.send_email(*REPORT)
    (how, path), = host.sent
    assert how == "outbox" and path.exists()
    assert "could not be sent to mail..example.org:25" in capsys.readouterr().out


def takes_it_and_hangs_up(conn, stop):
    """Takes the message, then closes the line at QUIT without a word."""
    with conn, conn.makefile("rb") as lines:
        conn.sendall(b"220 ready\r\n")
        while line := lines.readline():
            verb = line.split(b" ", 1)[0].strip().upper()
            if verb == b"QUIT":
                return
            if verb == b"DATA":
                conn.sendall(b"354 go on\r\n")
                while lines.readline() not in (b".\r\n", b""):
                    pass
                conn.sendall(b"250 queued\r\n")
            else:
                conn.sendall(b"250 ok\r\n")


def test_a_server_that_took_the_message_and_hangs_up_at_quit_has_sent_it(host):
    with fake_smtp(takes_it_and_hangs_up) as (server, accepted):
        host.smtp = server
        Spindrel.send_email(*REPORT)
    assert host.sent == [("smtp", f"{server[0]}:{server[1]}")]
    assert not Spindrel.outbox_dir().exists()
