"""The session report e-mail: built as a real message, sent over SMTP or left in an outbox."""
import ipaddress
import re
import smtplib
import socket
import threading
import time
from email.headerregistry import Address
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

from . import paths

REPORT_FIELDS = (
    ("Casino", "casino"), ("Table", "table"), ("Result", "result"), ("Currency", "currency"),
    ("Base unit", "base_unit"), ("Starting balance", "initial_balance"),
    ("Final balance", "balance"), ("Goal", "goal"), ("Session time", "total_time"),
)


def build_report(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
                 goal, total_time, strategy, from_addr):
    values = dict(casino=casino, table=table, result=result, currency=currency,
                  base_unit=base_unit, initial_balance=initial_balance, balance=balance, goal=goal,
                  total_time=total_time)
    msg = EmailMessage()
    msg["Subject"] = f"{strategy} session on {casino} {table}: {result}"
    msg["From"] = str(from_addr)
    msg["To"] = str(to_addr)
    msg["Date"] = formatdate(localtime=True)
    # An explicit domain: the default asks the resolver for this machine's name, which can hang.
    msg["Message-ID"] = make_msgid(domain="spindrel.invalid")
    width = max(len(label) for label, _ in REPORT_FIELDS) + 2
    lines = [f"{strategy} session report", ""]
    lines += [f"{label + ':':<{width}}{values[key]}" for label, key in REPORT_FIELDS]
    msg.set_content("\n".join(lines) + "\n")
    return msg


# The whole exchange with the server, from the connection to QUIT: a server that answers a
# little at a time must not hold the session, and the runtime folder, for ever.
DEADLINE = 30


class MailTimeout(OSError):
    """The SMTP exchange did not end within its deadline."""


def send(msg, smtp_server, timeout=10, deadline=None):
    """Sends ``msg``; each read waits at most ``timeout`` seconds and the whole exchange at most
    ``deadline`` (DEADLINE unless given): past it the connection is shut, and MailTimeout
    raised."""
    host, port = smtp_server
    deadline = DEADLINE if deadline is None else deadline
    client = smtplib.SMTP(timeout=min(timeout, deadline))
    expired = threading.Event()

    def cut():
        expired.set()
        sock = client.sock
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    timer = threading.Timer(deadline, cut)
    timer.daemon = True
    timer.start()
    started = time.monotonic()
    try:
        try:
            client.connect(host, port)
            client.send_message(msg)
            try:
                client.quit()
            except (OSError, smtplib.SMTPException):
                pass    # the server took the message; how it says goodbye does not matter
        finally:
            timer.cancel()
            client.close()
    except (OSError, smtplib.SMTPException) as e:
        if expired.is_set() or time.monotonic() - started >= deadline:
            raise MailTimeout(f"no answer within {deadline} s") from e
        raise


def why_not_sent(error):
    """A few words on a failed sending."""
    if isinstance(error, MailTimeout):
        return str(error)
    if isinstance(error, socket.timeout):
        return "the server stopped answering"
    return str(error) or type(error).__name__


def write_to_outbox(msg, outbox):
    return paths.write_numbered(outbox, "report", ".eml", bytes(msg), digits=4)


def parse_server(text):
    """("host", port) from "host:port" (an IPv6 host in brackets); None for an empty text."""
    if not text:
        return None
    host, sep, port = text.rpartition(":")
    if host.startswith("[") and host.endswith("]"):
        host = host[1:-1]
    if not sep or not host or not port.isascii() or not port.isdigit() or any(
            ch.isspace() for ch in host):
        raise ValueError(f"an SMTP server is written host:port, not {text!r}")
    if not 1 <= int(port) <= 65535:
        raise ValueError(f"an SMTP port is 1 to 65535, not {port} (in {text!r})")
    if not is_host_name(host):
        raise ValueError(f"{host!r} is not a host name or an IP address (in {text!r})")
    return host, int(port)


_LABEL = re.compile(r"(?!-)[a-z0-9-]{1,63}(?<!-)", re.IGNORECASE)


def is_host_name(text):
    """True for an IP address or a host name of letters, digits and hyphens in dot-separated
    labels of 1 to 63 characters (253 in all): what a connection can be asked to reach."""
    try:
        ipaddress.ip_address(text)
        return True
    except ValueError:
        pass
    name = text[:-1] if text.endswith(".") else text
    return 0 < len(name) <= 253 and all(_LABEL.fullmatch(label) for label in name.split("."))


def is_address(text):
    """True when ``text`` is one bare e-mail address with a user and a domain, such as
    player@example.org."""
    try:
        address = Address(addr_spec=text)
    except Exception:  # noqa: BLE001 - the header parser fails in many ways on odd text
        return False
    return bool(address.username and address.domain)
