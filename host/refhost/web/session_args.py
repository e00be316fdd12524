"""The start request of a session: a JSON object under the engine's own argument names, checked
by the plan rule as the command line's options are, before any session is set up. It may carry
the form's progression, which the session plays only if it is the one saved."""
import json
from dataclasses import dataclass

from .. import plan_rule
from ..job import DEFAULT_REPORT_TO
from ..storage.mail import is_address
from ..table import catalog as tables
from .refusal import Refusal

REQUIRED = ("table", "base_unit", "initial_balance", "goal", "max_loss")
OPTIONAL = ("casino", "currency", "to_addr", "seed", "progression")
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
    progression: object = None      # the form's, as the plan rule reads it; None: not given

    def as_dict(self):
        return {name: getattr(self, name) for name in self.__dataclass_fields__}


def _text(doc, name, default=None):
    value = doc.get(name, default)
    if not isinstance(value, str) or not value.strip():
        raise ArgumentError(f"{name} must be a non-empty text", name, "empty")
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
    amounts = {name: plan_rule.amount(doc[name], name) for name in ("base_unit",
                                                                    "initial_balance", "goal",
                                                                    "max_loss")}
    plan_rule.loss_within(amounts["max_loss"], amounts["initial_balance"])
    plan_rule.base_unit(amounts["base_unit"], spec)
    progression = plan_rule.progression(doc["progression"]) if "progression" in doc else None
    to_addr = _address(_text(doc, "to_addr", DEFAULT_REPORT_TO))
    seed = doc.get("seed")
    if seed is not None and (isinstance(seed, bool) or not isinstance(seed, int)
                             or not 0 <= seed <= MAX_SEED):
        raise ArgumentError(f"seed must be a whole number from 0 to {MAX_SEED}, "
                            f"not {json.dumps(seed)}", "seed", "out_of_range")
    return SessionArgs(casino=casino, table=table, currency=currency, to_addr=to_addr, seed=seed,
                       progression=progression, **amounts)
