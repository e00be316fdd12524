"""The settings document the page saves, validated before refhost.settings_file writes it
atomically as the form_data.txt that the engine reads in its settings hand-off.

A document is a JSON object of strings, as the form's named fields give it. The progression under
"Tollgrave_progs" is read by the engine's own process_data, exactly as the session will read it,
and every multiplier must be 1 or more: with 0 a stake of 0 never ends a session.
"""
import json

from .refusal import Refusal

PROGRESSION_KEY = "Tollgrave_progs"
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


def parse_document(body, process_data):
    """The document in ``body`` (bytes) and the progression it gives, or SettingsError."""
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
    return document, progression_of(document, process_data)


def progression_of(document, process_data):
    text = document[PROGRESSION_KEY]
    try:
        progression = process_data(document)
    except ValueError:
        # The engine's own reason is int()'s, which says nothing to a player.
        raise SettingsError(f"{PROGRESSION_KEY} {text!r} is not whole numbers separated by "
                            f"commas, e.g. 2,4,6", PROGRESSION_KEY, "not_whole_numbers") from None
    low = [m for m in progression if m < 1]
    if low:
        raise SettingsError(f"{PROGRESSION_KEY} {text!r}: every multiplier must be 1 or more "
                            f"(not {low[0]}); a stake of 0 never ends a session",
                            PROGRESSION_KEY, "below_one")
    return progression


def _json_type(value):
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "true or false"
    if isinstance(value, (int, float)):
        return "a number"
    return "a list" if isinstance(value, list) else "an object"
