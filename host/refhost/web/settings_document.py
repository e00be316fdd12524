"""The settings document the page saves, validated before refhost.settings_file writes it
atomically as the form_data.txt that the engine reads in its settings hand-off.

A document is a JSON object of strings, as the form's named fields give it. The progression under
"Tollgrave_progs" is read by the plan rule, as the engine will read it. The plan's other fields,
when the form saves them (the table, the base unit and the amounts), are kept as saved once the
plan rule takes them, so that a reload shows the plan that was saved: any base unit the table's
chips lay, not only the table's suggestions.
"""
import json

from .. import plan_rule
from ..table import catalog as tables
from .refusal import Refusal

PROGRESSION_KEY = plan_rule.PROGRESSION_FIELD
AMOUNT_KEYS = ("base_unit", "initial_balance", "goal", "max_loss")
MAX_FIELDS = 64


class SettingsError(Refusal):
    """The settings document is refused."""


def _pairs_once(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise SettingsError(f"the field {key!r} is given more than once")
        seen.add(key)
    return dict(pairs)


def _no_constant(name):
    raise SettingsError(f"{name} is not a JSON value")


def parse_document(body):
    """The document in ``body`` (bytes) and its plan (``saved_plan``), or SettingsError and the
    plan rule's PlanError."""
    try:
        text = body.decode("utf-8")
    except UnicodeDecodeError:
        raise SettingsError("the settings must be JSON in UTF-8") from None
    try:
        document = json.loads(text, object_pairs_hook=_pairs_once, parse_constant=_no_constant)
    except SettingsError:
        raise
    except (ValueError, RecursionError) as e:   # also an int of too many digits, deep nesting
        raise SettingsError(f"the settings are not JSON ({e})") from None
    if not isinstance(document, dict):
        raise SettingsError(f"the settings must be a JSON object of the form's fields, "
                            f"not {type(document).__name__}")
    if len(document) > MAX_FIELDS:
        raise SettingsError(f"the settings have {len(document)} fields; at most {MAX_FIELDS}")
    for key, value in document.items():
        if not isinstance(value, str):
            raise SettingsError(f"the field {key!r} must be text, not {_json_type(value)}")
        for part in (key, value):
            try:
                part.encode("utf-8")
            except UnicodeEncodeError:
                raise SettingsError(f"the field {key!r} holds a lone surrogate, "
                                    f"which is not text") from None
    if PROGRESSION_KEY not in document:
        raise SettingsError(f"the settings have no {PROGRESSION_KEY} (the Tollgrave "
                            f"progression); choose Tollgrave and enter the multipliers",
                            PROGRESSION_KEY, "missing")
    return document, saved_plan(document)


def saved_plan(document):
    """The plan of a document, as the plan rule reads it: ``progression`` (a list) and each of
    the amounts the form saved (``base_unit`` ...). PlanError for a value the rule refuses."""
    plan = {"progression": plan_rule.progression(document[PROGRESSION_KEY])}
    for key in AMOUNT_KEYS:
        if key in document:
            plan[key] = plan_rule.amount_text(document[key], key)
    if "initial_balance" in plan and "max_loss" in plan:
        plan_rule.loss_within(plan["max_loss"], plan["initial_balance"])
    spec = _table_of(document)
    if spec is not None and "base_unit" in plan:
        plan_rule.base_unit(plan["base_unit"], spec)
    return plan


def _table_of(document):
    if "table" not in document:
        return None
    name = document["table"]
    known = tables.known_tables()
    casino = document.get("casino") or next((c for c, t in known if t == name), "Evolution")
    if not tables.is_known(casino, name):
        raise SettingsError(f"no table {casino} {name}", "table", "unknown_table")
    return tables.spec_for(casino, name)


def _json_type(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true or false"
    if isinstance(value, (int, float)):
        return "a number"
    return "a list" if isinstance(value, list) else "an object"
