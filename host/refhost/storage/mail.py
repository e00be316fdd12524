"""The session report e-mail: built as a real message, sent over SMTP or left in an outbox."""
import smtplib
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


def send(msg, smtp_server, timeout=10):
    host, port = smtp_server
    with smtplib.SMTP(host, port, timeout=timeout) as client:
        client.send_message(msg)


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
    return host, int(port)


def is_address(text):
    """True when ``text`` is one bare e-mail address with a user and a domain, such as
    player@example.org."""
    try:
        address = Address(addr_spec=text)
    except Exception:  # noqa: BLE001 - the header parser fails in many ways on odd text
        return False
    return bool(address.username and address.domain)
