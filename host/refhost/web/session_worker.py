"""The worker of a session: the engine's Tollgrave_Strategy with ``number`` 0 on a fresh simulated
table of the host (the call blocks for the whole session), then what the session ended with:
its record, report and chart, why it stopped, and what the host could not do after the record
was saved (its warnings)."""
from pathlib import Path

import Spindrel

from . import current
from .clocks import SessionCancelled
from .error_text import describe
from .plan_odds import odds_for
from ..job import HOST_VERSION
from ..jobs.stop_reason import note_why_stopped


def play(runner, session):
    """The engine's session on this worker thread, and what it ended with."""
    current.bind(session)
    a = session.args
    table = host = None
    state, error = "done", None
    try:
        # A host of its own for each session: its table, its clock and its seed, so that a
        # seed plays the same session as `python -m refhost play --seed` does.
        host = Spindrel.configure(clock=session.clock, data_dir=runner.data_dir,
                                  seed=session.seed, smtp=runner.smtp)
        session.guard_hand_over(host)
        host.begin_session()
        table = Spindrel.get_table(a.casino, a.table)
        table.account_balance = a.initial_balance
        session.street_limit = table.limit
        table.on_round = session.round_posted
        runner.engine.Tollgrave_Strategy(a.casino, a.table, a.currency, a.base_unit,
                                         a.initial_balance, a.goal, a.max_loss, 0, a.to_addr,
                                         HOST_VERSION, True)
    except SessionCancelled:
        state = "cancelled"
    except Exception as e:  # noqa: BLE001 - the engine catches nothing; say what ended it
        state, error = "failed", e
    finally:
        if table is not None:
            table.on_round = None
        current.bind(None)
    root = runner.data_dir.parent
    try:
        if host is not None:
            _collect(session, host)
        if state == "failed" and session.record is not None:
            # The engine handed over its record and the host saved it: the session is
            # played and kept; what failed after that is a warning.
            session.warnings.append(_after_record(session, describe(error, root)))
            state, error = "done", None
        if state == "done" and session.record is None:
            why = host.faults.get("record") if host is not None else None
            state, error = "failed", (f"the session's record could not be saved ({why})"
                                      if why else "the session ended without saving its "
                                                  "record")
        if state == "done" and host is not None:
            # The host notes a report or chart it could not write and lets the session go
            # on; for the page that is a warning beside a saved record.
            for kind, what, text in (("mail", "report", "the report e-mail was not kept"),
                                     ("chart", "chart", "the balance chart was not drawn")):
                if what in host.fault_causes:
                    cause = describe(host.fault_causes[what], root)
                    session.warnings.append({"kind": kind, "text": f"the record is saved, "
                                             f"but {text}: {cause}"})
        if state == "done":
            _why_stopped(session, table.limit)
            session.odds = odds_for(a, session.progression, table.limit)
    except Exception as e:  # noqa: BLE001 - the records could not be read back
        state, error = "failed", e
    if isinstance(error, BaseException):
        error = describe(error, root)
    session.error = error
    runner.ended(session)
    session.set_state(state)
    session.handoff_passed.set()
    if state == "done":
        runner.say(f"session {session.id}: {session.result}, balance "
                  f"{session.balance} {a.currency} after {len(session.rounds)} rounds "
                  f"(record #{session.record['id']})")
    elif error:
        runner.say(f"session {session.id}: {error}")
    for warning in session.warnings:
        runner.say(f"session {session.id}: warning: {warning['text']}")
    session.events.publish("end")


def _after_record(session, what):
    """{"kind": "mail", "chart" or "other", "text": ...}. The engine keeps its order: the
    record, then the report, then the chart; the first one missing is the one that failed."""
    if session.mail_path is None and session.mail_sent_to is None:
        kind, text = "mail", "the record is saved, but the report e-mail was not kept"
    elif session.png_path is None:
        kind, text = "chart", "the record is saved, but the balance chart was not drawn"
    else:
        kind, text = "other", "the record is saved, but the host failed after it"
    return {"kind": kind, "text": f"{text}: {what}"}


def _collect(session, host):
    session.records = host.records
    if host.saved:
        record = host.records.session(host.saved[-1])
        session.record = record
        session.result = record["result"]
        session.balance = record["final_balance"]
    for how, where in host.sent:
        if how == "outbox":
            session.mail_path = Path(where)
        else:
            session.mail_sent_to = where


def _why_stopped(session, street_limit):
    a = session.args
    session.stop_reason = note_why_stopped(
        session.records, session.record, base_unit=a.base_unit,
        progression=session.progression, initial_balance=a.initial_balance, goal=a.goal,
        max_loss=a.max_loss, street_limit=street_limit)
