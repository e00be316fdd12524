"""Sessions started from the page, one at a time, on the configured host folders: started,
stopped, and all stopped when the server shuts down.

One at a time because the sessions of one host share what cannot be shared: the one settings file
of the hand-off, the engine's one ``time``, and the records, which take a session's balance series
together with its row. A second start while one session runs is refused.
"""
import secrets
import threading
from pathlib import Path

from .session import STATE_TEXT, Session
from .session_ids import SessionIds
from .session_worker import play
from ..storage.records import Records
from ..table.host import fresh_seed

KEPT = 50               # sessions kept in memory with their rounds, newest (the records keep all)
SHUTDOWN_WAIT = 5.0     # seconds the server waits for a stopped session's worker
STREAMS_GRACE = 3.0     # seconds a shutdown leaves the streams to carry a stopped session's end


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
        session.thread = threading.Thread(target=play, args=(self, session),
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

    def say(self, text):
        self._say(text)

    def ended(self, session):
        """From the worker: the session has ended, and another may start."""
        with self._lock:
            if self._active is session:
                self._active = None
