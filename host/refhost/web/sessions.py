"""Sessions started from the page: the engine's Tollgrave_Strategy with ``number`` 0 on a worker
thread (the call blocks for the whole session), on a fresh simulated table of the host, one
session at a time.

One at a time because the sessions of one host share what cannot be shared: the one settings file
of the hand-off, the engine's one ``time``, and the records, which take a session's balance series
together with its row. A second start while one session runs is refused.

A session's life: starting -> waiting_for_settings (the engine has emptied the settings file and
waits for the page to save) -> playing -> done, failed or cancelled (stopped before it ended: the
engine saves nothing then).

A stop is taken only while the engine has not begun to hand over its record: once its first
balance series comes, the session ends by itself, and a stop is refused (409). A stop taken is a
session cancelled: the hand-over, if the engine reaches it, raises SessionCancelled before
anything is saved. Once the record is saved the session is done, even when the host then fails to
keep its report or draw its chart: what it could not do is in ``warnings``.
"""
import os
import secrets
import threading
from datetime import datetime
from pathlib import Path

import Spindrel

from . import current
from .clocks import SessionCancelled, StoppableClock
from .events import EventLog
from .plan_odds import odds_for
from ..job import HOST_VERSION
from ..jobs.exact_odds import load_odds
from ..jobs.live_chance import LiveChance
from .session_ids import SessionIds
from ..jobs.stop_reason import note_why_stopped
from ..storage.records import Records
from ..table.clock import RealClock, VirtualClock
from ..table.host import fresh_seed

KEPT = 50               # sessions kept in memory with their rounds, newest (the records keep all)
SHUTDOWN_WAIT = 5.0     # seconds the server waits for a stopped session's worker
STREAMS_GRACE = 3.0     # seconds a shutdown leaves the streams to carry a stopped session's end
ENDED = ("done", "failed", "cancelled")
STATE_TEXT = {
    "starting": "starting",
    "waiting_for_settings": "waiting for settings",
    "playing": "playing",
    "stopping": "stopping",
    "done": "done",
    "failed": "failed",
    "cancelled": "stopped",
}


class Busy(Exception):
    """A session is already running; ``session`` is the one."""

    def __init__(self, session):
        a = session.args
        super().__init__(f"session {session.id} is {STATE_TEXT[session.state]} on {a.casino} "
                         f"{a.table}; one session plays at a time, so start again when it "
                         f"has ended")
        self.session = session


class NotRunning(Exception):
    pass


def describe(error, root=None):
    """An exception in one line, for the API: a file's path shown within the runtime folder,
    never as the server's absolute path."""
    if isinstance(error, OSError) and error.strerror:
        where = error.filename
        if where is not None and root is not None:
            try:
                where = os.path.relpath(where, root)
            except ValueError:
                where = os.path.basename(str(where))
        return error.strerror + (f" ({where})" if where is not None else "")
    text = str(error)
    if root is not None:
        text = text.replace(str(root) + os.sep, "")
    return f"{type(error).__name__}: {text}" if text else type(error).__name__


def round_dict(record):
    return {"round": record.round, "number": record.number, "street": record.street,
            "stake": record.stake, "won": record.won, "payout": record.payout,
            "balance": record.balance, "rejected": record.rejected}


class Session:
    def __init__(self, number, args, seed, loop, real_time, pace, process_data, say,
                 instance=""):
        self.id = number
        self.instance = instance    # the server run's token, in every event id
        self.started_at = datetime.now().isoformat(timespec="seconds")
        self.args = args
        self.seed = seed
        self.pace = 0.0 if real_time else pace
        self.real_time = real_time
        self.events = EventLog(loop, instance)
        self.stopped = threading.Event()
        # Set once the engine is past the start of the hand-off: waiting, playing or ended.
        self.handoff_passed = threading.Event()
        self.clock = StoppableClock(RealClock() if real_time else VirtualClock(), self.stopped,
                                    real_time)
        self.state = "starting"
        self.rounds = []
        self.balance = args.initial_balance
        self.document = None        # the settings document the engine read
        self.progression = None
        self.result = None
        self.stop_reason = None
        self.record = None
        self.records = None         # the records of the host that played it
        self.error = None
        self.warnings = []          # what the host could not do after the record was saved
        self.odds = None
        self.mail_path = None       # the host's own paths, served by session id only
        self.mail_sent_to = None
        self.png_path = None
        self.thread = None
        self._process_data = process_data
        self._say = say
        self._settings_reads = 0
        self._state_lock = threading.Lock()
        self._playing = False
        self.handing_over = False   # the engine has begun to hand over its record
        self._chart = {}
        self.street_limit = None    # the table's limit per street, once the table is set
        self._chance = None         # the ledger the live chance follows, once playing

    # -- what the API shows ---------------------------------------------------------------------

    @property
    def ended(self):
        return self.state in ENDED

    def links(self):
        base = f"/api/sessions/{self.id}"
        found = {}
        if self.record is not None:
            found["record"] = f"{base}/record"
        if self.mail_path is not None:
            found["mail"] = f"{base}/mail"
        if self.png_path is not None:
            found["chart"] = f"{base}/chart.png"
        return found

    def summary(self):
        bets = [r for r in list(self.rounds) if r["won"] is not None]
        return {
            "id": self.id, "instance": self.instance, "started_at": self.started_at,
            "state": self.state, **self.args.as_dict(), "seed": self.seed,
            "clock": "real" if self.real_time else "virtual",
            "settings": self.document, "progression": self.progression,
            "balance": self.balance,
            "rounds_played": len(self.rounds), "bets": len(bets),
            "wins": sum(1 for r in bets if r["won"]),
            "result": self.result, "stop_reason": self.stop_reason, "record": self.record,
            "links": self.links(),
            "mail_sent_to": self.mail_sent_to, "odds": self.odds, "error": self.error,
            "warnings": [dict(w) for w in self.warnings],
        }

    def details(self):
        return {**self.summary(), "rounds": list(self.rounds)}

    def set_state(self, state):
        with self._state_lock:
            self._enter(state)

    def _enter(self, state):
        # The end is final, and a stopping session only ends: a stop that comes as the session
        # ends does not undo the end, nor does the engine's next step undo the stop.
        if self.ended or (self.state == "stopping" and state not in ENDED):
            return
        self.state = state
        self.events.publish("state", session=self.summary())
        self._say(f"session {self.id}: {STATE_TEXT[state]}")

    def stop(self):
        """True when the stop is taken; else why not: "ended", "stopping" or "saving"."""
        with self._state_lock:
            if self.ended:
                return "ended"
            if self.stopped.is_set():
                return "stopping"
            if self.handing_over:
                return "saving"
            self._enter("stopping")
            self.stopped.set()
        return True

    def guard_hand_over(self, host):
        """The engine's hand-over on ``host`` goes through the session: a session stopped before
        it begins saves nothing, and once it has begun, no stop is taken."""
        save_balance = host.save_balance

        def guarded(values):
            with self._state_lock:
                if self.stopped.is_set():
                    raise SessionCancelled("the session was stopped")
                self.handing_over = True
            return save_balance(values)

        host.save_balance = guarded

    # -- the host's calls, on the worker thread --------------------------------------------------

    def read_settings(self, reader, file_path):
        """The engine's settings read: the first finds the document or an empty file, which the
        engine then empties; a second read means it waits for the page to save."""
        self.clock.check()
        data = reader(file_path)
        self._settings_reads += 1
        if data is not None:
            self.document = data
        elif self._settings_reads == 2:
            self.set_state("waiting_for_settings")
            self.handoff_passed.set()
        return data

    def engine_clock(self):
        if not self._playing:
            # The engine's first look at the clock comes right after the hand-off.
            self._playing = True
            try:
                self.progression = list(self._process_data(self.document))
            except Exception:  # noqa: BLE001 - the engine has read it; only the odds need it
                self.progression = None
            self.set_state("playing")
            self._start_chance()
            self.handoff_passed.set()
        return self.clock

    def _start_chance(self):
        # The chance from the start is round 0's; none without the module or a known plan.
        if self.progression is None or self.street_limit is None:
            return
        try:
            odds = load_odds()
        except Exception:  # noqa: BLE001 - the live chance is an extra; the session plays on
            return
        a = self.args
        self._chance = LiveChance(odds, a.base_unit, a.initial_balance, a.goal, a.max_loss,
                                  self.progression, self.street_limit)
        self._publish_chance(0, self._chance.odds())

    def _publish_chance(self, number, found):
        # A str is the reason there are none (past the cap, the ledger then asks no more).
        if not isinstance(found, str):
            self.events.publish("chance", round=number, won=found.won, lost=found.lost,
                                table_limit=found.table_limit, tied=found.tied)

    def round_posted(self, record):
        entry = round_dict(record)
        self.rounds.append(entry)
        self.balance = record.balance
        self.events.publish("round", round=entry)
        if self._chance is not None:
            bet = record.stake if record.won is not None else None
            self._publish_chance(record.round, self._chance.after(bet, record.won))
        # Paced so a person can watch; a stop wakes the wait and ends the session here.
        if self.pace > 0 and self.stopped.wait(self.pace):
            self.clock.check()

    def chart_update(self, name, xs, ys, stake):
        # The engine hands over its growing lists: send only what is new since the last update.
        old_xs, old_ys = self._chart.get(name, ((), ()))
        start = len(old_xs)
        if xs[:start] != list(old_xs) or ys[:start] != list(old_ys):
            start = 0
        self._chart[name] = (xs, ys)
        self.events.publish("chart", name=name, start=start, xs=xs[start:], ys=ys[start:],
                            stake=stake)

    def chart_draw(self):
        self.events.publish("draw")

    def chart_drawn(self, path):
        self.png_path = path


class SessionRunner:
    """Starts sessions on the configured host folders, one at a time, and stops them."""

    def __init__(self, engine, settings, data_dir, smtp=None, real_time=False, pace=0.5,
                 say=print, ids=None):
        self.engine = engine
        self.settings = settings
        self.data_dir = Path(data_dir)
        self.smtp = smtp
        self.real_time = real_time
        self.pace = pace
        self._say = lambda text: say(text, flush=True)
        self._lock = threading.Lock()
        self._ids = SessionIds(data_dir) if ids is None else ids
        self.records = Records(Path(data_dir) / "spindrel.sqlite3")
        # Also in every event id: a page's reconnect names the server run it came from.
        self.instance = secrets.token_hex(4)
        self._sessions = {}
        self._active = None
        self.loop = None        # the server's event loop, once it runs
        self._waited = False

    def get(self, number):
        return self._sessions.get(number)

    def sessions(self):
        return list(self._sessions.values())

    def start(self, args, loop):
        """A new session, its worker started; Busy while another one runs."""
        with self._lock:
            if self._active is not None:
                raise Busy(self._active)
            seed = args.seed if args.seed is not None else fresh_seed()
            session = Session(self._ids.take(), args, seed, loop, self.real_time, self.pace,
                              self.engine.process_data, self._say, self.instance)
            self._active = session
            self._sessions[session.id] = session
            for old in list(self._sessions)[:-KEPT]:
                del self._sessions[old]
        a = args
        self._say(f"session {session.id}: {a.casino} {a.table}, base unit {a.base_unit}, "
                  f"balance {a.initial_balance} {a.currency}, goal +{a.goal}, loss limit "
                  f"{a.max_loss}, seed {seed}")
        self.settings.ensure_exists()
        session.thread = threading.Thread(target=self._play, args=(session,),
                                          name=f"session-{session.id}", daemon=True)
        session.thread.start()
        return session

    def stop(self, session):
        taken = session.stop()
        if taken == "saving":
            raise NotRunning(f"session {session.id} has played its last round and is saving "
                             f"its record; it ends by itself")
        if taken == "ended":
            raise NotRunning(f"session {session.id} has already ended ({session.state})")
        # "stopping": the stop taken before holds; the answer is the same as then.

    def stop_soon(self):
        """From a signal handler: the loop stops the running session and ends the streams at
        once, so the server's shutdown waits for nothing else."""
        if self.loop is not None:
            try:
                self.loop.call_soon_threadsafe(self._stop_all)
            except RuntimeError:    # the loop has closed
                pass

    def _stop_all(self):
        # The streams stay open for the stopped session's last events (its final state and its
        # end), which end them; past the grace they are closed, so the shutdown never hangs.
        if self._active is not None:
            self._active.stop()
        self.loop.call_later(STREAMS_GRACE, self._close_streams)

    def _close_streams(self):
        for session in self.sessions():
            session.events.close_streams()

    def shutdown(self, timeout=SHUTDOWN_WAIT):
        """Stops the running session and waits for its worker; True when it has ended."""
        active = self._active
        if active is not None:
            active.stop()
            if active.thread is not None:
                # Waited for once: a second shutdown (after the server's own) does not wait again.
                active.thread.join(0 if self._waited else timeout)
                self._waited = True
        self._close_streams()
        return active is None or active.thread is None or not active.thread.is_alive()

    # -- the worker --------------------------------------------------------------------------

    def _play(self, session):
        current.bind(session)
        a = session.args
        table = host = None
        state, error = "done", None
        try:
            # A host of its own for each session: its table, its clock and its seed, so that a
            # seed plays the same session as `python -m refhost play --seed` does.
            host = Spindrel.configure(clock=session.clock, data_dir=self.data_dir,
                                      seed=session.seed, smtp=self.smtp)
            session.guard_hand_over(host)
            host.begin_session()
            table = Spindrel.get_table(a.casino, a.table)
            table.account_balance = a.initial_balance
            session.street_limit = table.limit
            table.on_round = session.round_posted
            self.engine.Tollgrave_Strategy(a.casino, a.table, a.currency, a.base_unit,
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
        root = self.data_dir.parent
        try:
            if host is not None:
                self._collect(session, host)
            if state == "failed" and session.record is not None:
                # The engine handed over its record and the host saved it: the session is
                # played and kept; what failed after that is a warning.
                session.warnings.append(self._after_record(session, describe(error, root)))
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
                self._why_stopped(session, table.limit)
                session.odds = odds_for(a, session.progression, table.limit)
        except Exception as e:  # noqa: BLE001 - the records could not be read back
            state, error = "failed", e
        if isinstance(error, BaseException):
            error = describe(error, root)
        session.error = error
        with self._lock:
            self._active = None
        session.set_state(state)
        session.handoff_passed.set()
        if state == "done":
            self._say(f"session {session.id}: {session.result}, balance "
                      f"{session.balance} {a.currency} after {len(session.rounds)} rounds "
                      f"(record #{session.record['id']})")
        elif error:
            self._say(f"session {session.id}: {error}")
        for warning in session.warnings:
            self._say(f"session {session.id}: warning: {warning['text']}")
        session.events.publish("end")

    @staticmethod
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

    def _collect(self, session, host):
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

    def _why_stopped(self, session, street_limit):
        a = session.args
        session.stop_reason = note_why_stopped(
            session.records, session.record, base_unit=a.base_unit,
            progression=session.progression, initial_balance=a.initial_balance, goal=a.goal,
            max_loss=a.max_loss, street_limit=street_limit)
