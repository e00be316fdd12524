"""The start request of a session: a JSON object under the engine's own argument names, checked
as the command line checks its options, before any session is set up."""
import json
from dataclasses import dataclass

from ..job import DEFAULT_REPORT_TO, MAX_AMOUNT
from ..storage.mail import is_address
from ..table import catalog as tables
from ..table.chips import can_lay
from ..table.money import is_whole_cents
from .refusal import Refusal

REQUIRED = ("table", "base_unit", "initial_balance", "goal", "max_loss")
OPTIONAL = ("casino", "currency", "to_addr", "seed")
MAX_SEED = 2**63 - 1


class ArgumentError(Refusal):
    """A session's start arguments are refused."""


@dataclass(frozen=True)
class SessionArgs:
    casino: str
    table: str
    currency: str
    base_unit: object
    initial_balance: object
    goal: object
    max_loss: object
    to_addr: str
    seed: object        # None: a fresh one

    def as_dict(self):
        return {name: getattr(self, name) for name in self.__dataclass_fields__}


def _text(doc, name, default=None):
    value = doc.get(name, default)
    if not isinstance(value, str) or not value.strip():
        raise ArgumentError(f"{name} must be a non-empty text", name, "empty")
    return value


def _amount(doc, name):
    value = doc[name]
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ArgumentError(f"{name} must be a number, not {json.dumps(value)}", name,
                            "not_a_number")
    # Refuses NaN and the infinities as well; an int is compared exactly, however long.
    if not 0 < value <= MAX_AMOUNT:
        raise ArgumentError(f"{name} must be more than 0 and at most {MAX_AMOUNT:,}, "
                            f"not {value!r}", name, "out_of_range")
    if not is_whole_cents(value):
        raise ArgumentError(f"{name} {value!r} is not a whole number of cents", name,
                            "not_whole_cents")
    return value


def _address(text):
    if any(ch in text for ch in "\r\n"):
        raise ArgumentError("to_addr must be one e-mail address on one line", "to_addr",
                            "not_an_address")
    if not is_address(text):
        raise ArgumentError(f"to_addr {text!r} is not an e-mail address", "to_addr",
                            "not_an_address")
    return text


def _table_of(doc):
    name = _text(doc, "table")
    known = tables.known_tables()
    if "casino" in doc:
        casino = _text(doc, "casino")
    else:
        # The casino is optional: the first named table of that name.
        casino = next((c for c, t in known if t == name), "Evolution")
    if not tables.is_known(casino, name):
        names = ", ".join(f"{c} {t}" for c, t in known)
        raise ArgumentError(f"no table {casino} {name} (known: {names})", "table",
                            "unknown_table")
    return casino, name


def parse_start(doc):
    """SessionArgs from the decoded JSON request, or ArgumentError."""
    if not isinstance(doc, dict):
        raise ArgumentError("a session is started with a JSON object of its arguments",
                            code="not_an_object")
    unknown = sorted(set(doc) - set(REQUIRED) - set(OPTIONAL))
    if unknown:
        raise ArgumentError(f"unknown argument {unknown[0]!r} (a session takes "
                            f"{', '.join(REQUIRED + OPTIONAL)})", unknown[0], "unknown")
    missing = [name for name in REQUIRED if name not in doc]
    if missing:
        raise ArgumentError(f"missing argument {missing[0]!r}", missing[0], "missing")
    casino, table = _table_of(doc)
    spec = tables.spec_for(casino, table)
    currency = _text(doc, "currency", spec.currency)
    if currency != spec.currency:
        raise ArgumentError(f"{casino} {table} plays in {spec.currency}, not {currency}",
                            "currency", "currency")
    amounts = {name: _amount(doc, name) for name in ("base_unit", "initial_balance", "goal",
                                                     "max_loss")}
    if amounts["max_loss"] > amounts["initial_balance"]:
        raise ArgumentError(f"max_loss {amounts['max_loss']} is more than the balance "
                            f"{amounts['initial_balance']}", "max_loss", "above_balance")
    if not can_lay(spec.chips, amounts["base_unit"]):
        raise ArgumentError(f"base_unit {amounts['base_unit']} cannot be laid with the chips of "
                            f"{casino} {table} ({', '.join(map(str, spec.chips))})",
                            "base_unit", "no_chips")
    to_addr = _address(_text(doc, "to_addr", DEFAULT_REPORT_TO))
    seed = doc.get("seed")
    if seed is not None and (isinstance(seed, bool) or not isinstance(seed, int)
                             or not 0 <= seed <= MAX_SEED):
        raise ArgumentError(f"seed must be a whole number from 0 to {MAX_SEED}, "
                            f"not {json.dumps(seed)}", "seed", "out_of_range")
    return SessionArgs(casino=casino, table=table, currency=currency, to_addr=to_addr, seed=seed,
                       **amounts)
