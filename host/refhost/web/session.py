"""One session started from the page, as the API and its event stream show it, and the host's
calls into it while the engine plays it on the worker thread (session_worker.py).

A session's life: starting -> waiting_for_settings (the engine has emptied the settings file and
waits for the page to save) -> playing -> done, failed or cancelled (stopped before it ended: the
engine saves nothing then).

A stop is taken only while the engine has not begun to hand over its record: once its first
balance series comes, the session ends by itself, and a stop is refused (409). A stop taken is a
session cancelled: the hand-over, if the engine reaches it, raises SessionCancelled before
anything is saved. Once the record is saved the session is done, even when the host then fails to
keep its report or draw its chart: what it could not do is in ``warnings``.
"""
import threading
from datetime import datetime

from .clocks import SessionCancelled, StoppableClock
from .events import EventLog
from ..jobs.exact_odds import load_odds
from ..jobs.ledger import Ledger, cents
from ..jobs.live_chance import LiveChance
from ..table.clock import RealClock, VirtualClock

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
        self.ledger = None          # the engine's ledger as the host follows it, once playing
        self._chance = None         # the live chance, from that ledger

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
            # The plan the engine read goes into the record it is about to save.
            host.session_progression = self.progression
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
        self.ledger = Ledger(odds, a.base_unit, a.initial_balance, self.progression)
        self._chance = LiveChance(odds, a.base_unit, a.initial_balance, a.goal, a.max_loss,
                                  self.progression, self.street_limit, ledger=self.ledger)
        self._publish_chance(0, self._chance.odds())

    def _publish_chance(self, number, found):
        # A str is the reason there are none; a figure that is not exact carries its interval.
        if not isinstance(found, str):
            self.events.publish("chance", round=number, won=found.won, lost=found.lost,
                                table_limit=found.table_limit, tied=found.tied,
                                method=found.method, low=found.low, high=found.high)

    def round_posted(self, record):
        entry = round_dict(record)
        self.rounds.append(entry)
        self._follow(record)
        self.events.publish("round", round=entry)
        if self._chance is not None:
            self._publish_chance(record.round, self._chance.odds())
        # Paced so a person can watch; a stop wakes the wait and ends the session here.
        if self.pace > 0 and self.stopped.wait(self.pace):
            self.clock.check()

    def _follow(self, record):
        """The session's balance, from the ledger while it follows the table; a round it cannot
        follow (its balance not what the bet makes) ends the following, and the live chance
        with it, since its odds would be of another session."""
        if self.ledger is not None:
            if record.won is not None and record.stake:
                self.ledger.settle(record.stake, record.won)
            if self.ledger.balance_cents != cents(record.balance):
                self.ledger = self._chance = None
        self.balance = self.ledger.balance if self.ledger is not None else record.balance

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
