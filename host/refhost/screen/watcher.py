"""The round watcher: a thread that reads the page over and over and records every round the
moment the page posts it, as the page shows it: number, stake on the layout, balance after."""
import threading

from ..table.money import from_cents
from ..table.simulated_table import RoundRecord, street_of
from .reader import ScreenError

POLL = 0.05


class RoundWatcher:
    def __init__(self, reader, on_post):
        self.reader = reader
        self.on_post = on_post          # (round, number, {street: cents}, balance cents, at)
        self.missed = []                # rounds the page posted between two looks
        self.errors = []
        self._last = None
        self._streets = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="round watcher", daemon=True)
        self._lock = threading.Lock()

    def start(self, first):
        self._last = first
        self._streets = first.streets
        self._thread.start()
        return self

    def _run(self):
        while not self._stop.wait(POLL):
            try:
                self.look()
            except ScreenError as e:    # noted, and the next look tries again
                self.errors.append(str(e))

    def look(self):
        obs = self.reader.observe()
        with self._lock:
            last = self._last
            if obs.round > last.round:
                gone = obs.round - last.round
                if gone > 1:
                    self.missed.extend(range(last.round + 1, obs.round))
                # The numbers of the rounds posted since the last look, oldest first.
                numbers = list(reversed(obs.history[:gone]))
                for k, number in enumerate(numbers):
                    self.on_post(last.round + k, number, self._streets if k == 0 else {},
                                 obs.balance, obs.at)
            # The layout of the running round as last seen; once betting has closed, its last.
            self._streets = obs.streets
            self._last = obs
        return obs

    def stop(self):
        """One last look, so that the round the session ended on is recorded too."""
        self._stop.set()
        if self._thread.is_alive():
            self._thread.join(timeout=5)
        try:
            self.look()
        except ScreenError as e:
            self.errors.append(str(e))


def round_record(round_no, number, streets, balance, at, refused):
    stake = sum(streets.values())
    payout = 12 * streets.get(street_of(number), 0)
    return RoundRecord(round=round_no, number=number, street=street_of(number),
                       stake=from_cents(stake), won=(payout > 0) if stake else None,
                       payout=from_cents(payout), balance=from_cents(balance), posted_at=at,
                       rejected=refused)
