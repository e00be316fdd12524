"""What a plan is, for every door into the host: the command line, the settings document the page
saves, the odds and the advisor, and the start of a session. Each reads a plan here, so an input
is refused with the same words everywhere or accepted as the same plan.

A progression is read as the engine's process_data reads the text it finds in form_data.txt
(split at every comma, pieces stripped, empty pieces skipped), so the odds shown for a text are the
odds of what the engine plays. Of what int() would take, only plain ASCII digits are accepted:
"1_0" or an Arabic-Indic digit would play, but no player means them. An empty progression is a
plan too: the engine doubles from the first loss.

Amounts are whole cents, more than 0 and at most the odds module's largest amount, where every
cent is exact in a float. Text amounts are plain ASCII digits with at most one point: "1e3",
" 5", "5_0", "nan" are what float() takes and a player does not type."""
import math
import re
from decimal import Decimal

import tollgrave_odds

from .table.chips import can_lay
from .table.money import is_whole_cents

PROGRESSION_FIELD = "Tollgrave_progs"    # the form's field, whichever door the plan came in by
LARGEST_MULTIPLIER = 1000
MOST_MULTIPLIERS = 30
LARGEST_AMOUNT = tollgrave_odds.LARGEST_AMOUNT

_MULTIPLIER = re.compile(r"[+-]?[0-9]+", re.ASCII)
_AMOUNT = re.compile(r"-?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)", re.ASCII)


class PlanError(ValueError):
    """A plan's value is refused. The message says why in one line; ``field`` names the form's
    field at fault and ``code`` the kind of fault, so a page can say it in its own words."""

    def __init__(self, message, field=None, code=None):
        super().__init__(message)
        self.field = field
        self.code = code

    def where(self):
        return {k: v for k, v in (("field", self.field), ("code", self.code)) if v is not None}


def progression(value):
    """The multipliers of a progression given as the form's text, or as a list of ints (a JSON
    document's), as the engine plays them; PlanError otherwise."""
    if isinstance(value, str):
        pieces = [piece.strip() for piece in value.split(",")]
        pieces = [piece for piece in pieces if piece]
        shown = value if len(value) <= 40 else value[:37] + "..."
        _not_too_many(len(pieces))
        if not all(_MULTIPLIER.fullmatch(piece) for piece in pieces):
            raise PlanError(f"the progression {shown!r} is not whole numbers separated by "
                            f"commas, e.g. 2,4,6", PROGRESSION_FIELD, "not_whole_numbers")
        named = [(_multiplier(piece), piece if len(piece) <= 12 else piece[:9] + "...")
                 for piece in pieces]
    elif isinstance(value, list):
        _not_too_many(len(value))
        if any(isinstance(v, bool) or not isinstance(v, int) for v in value):
            raise PlanError("the progression must be a list of whole numbers or a text such as "
                            "2,3", PROGRESSION_FIELD, "not_whole_numbers")
        named = [(m, str(m) if -10**12 < m < 10**12 else "a number of many digits")
                 for m in value]
    else:
        raise PlanError("the progression must be a text such as 2,3", PROGRESSION_FIELD,
                        "not_whole_numbers")
    for m, shown in named:
        if m < 1:
            # A multiplier of 0 makes every later stake 0, and a session at stake 0 never ends.
            raise PlanError(f"every multiplier of the progression must be from 1 to "
                            f"{LARGEST_MULTIPLIER} (not {shown}); a stake of 0 never ends a "
                            f"session", PROGRESSION_FIELD, "below_one")
        if m > LARGEST_MULTIPLIER:
            raise PlanError(f"every multiplier of the progression must be from 1 to "
                            f"{LARGEST_MULTIPLIER} (not {shown})", PROGRESSION_FIELD,
                            "out_of_range")
    return [m for m, _ in named]


def _multiplier(piece):
    # Past nine digits, only the sign matters: int() refuses a text of thousands of digits.
    if len(piece.lstrip("+-").lstrip("0")) > 9:
        return -(LARGEST_MULTIPLIER + 1) if piece.startswith("-") else LARGEST_MULTIPLIER + 1
    return int(piece)


def _not_too_many(count):
    if count > MOST_MULTIPLIERS:
        raise PlanError(f"the progression has {count:,} multipliers; at most {MOST_MULTIPLIERS}",
                        PROGRESSION_FIELD, "out_of_range")


def amount_text(text, name, field=None):
    """An amount of money from text (an option, a query, a saved form field): an int when
    written without a point, else a float; PlanError otherwise. ``name`` is how the door calls
    it (``--goal``, ``goal``), ``field`` the form's field (default: ``name``)."""
    field = field or name
    shown = text if len(text) <= 40 else text[:37] + "..."
    if not _AMOUNT.fullmatch(text):
        raise PlanError(f"{name} must be a number written in plain digits, such as 20 or 4.20, "
                        f"not {shown!r}", field, "not_a_number")
    number = Decimal(text)
    if not 0 < number <= LARGEST_AMOUNT:
        raise PlanError(f"{name} must be more than 0 and at most {LARGEST_AMOUNT:,}, "
                        f"not {shown}", field, "out_of_range")
    if not is_whole_cents(number):
        raise PlanError(f"{name} {shown} is not a whole number of cents", field,
                        "not_whole_cents")
    return float(text) if "." in text else int(text)


def amount(value, name, field=None):
    """An amount of money given as a JSON number (or a default of the command line); PlanError
    otherwise, for text too."""
    field = field or name
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise PlanError(f"{name} must be a number, not {_shown(value)}", field, "not_a_number")
    # Refuses NaN and the infinities as well; an int is compared exactly, however long.
    if not 0 < value <= LARGEST_AMOUNT:
        shown = repr(value) if isinstance(value, float) or abs(value) < 10**30 else \
            "a number of many digits"
        raise PlanError(f"{name} must be more than 0 and at most {LARGEST_AMOUNT:,}, "
                        f"not {shown}", field, "out_of_range")
    if not is_whole_cents(value):
        raise PlanError(f"{name} {value!r} is not a whole number of cents", field,
                        "not_whole_cents")
    return value


def _shown(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float) and not math.isfinite(value):
        return repr(value)
    if isinstance(value, str):
        return f"the text {value[:40]!r}"
    return "a list" if isinstance(value, list) else \
        "an object" if isinstance(value, dict) else repr(value)[:40]


def base_unit(unit, spec, name="base_unit", field="base_unit"):
    """A base unit (an amount already read) of the table in ``spec``: one the table's chips lay
    on each street. Any such amount, not only the table's list of suggestions."""
    if not can_lay(spec.chips, unit):
        raise PlanError(f"{name} {unit} cannot be laid with the chips of {spec.casino} "
                        f"{spec.name} ({', '.join(map(str, spec.chips))})", field, "no_chips")
    return unit


def loss_within(max_loss, balance, name="max_loss", field="max_loss"):
    """The loss limit, which cannot be more than the balance it is taken from."""
    if max_loss > balance:
        raise PlanError(f"{name} {max_loss} is more than the balance {balance}", field,
                        "above_balance")
    return max_loss
