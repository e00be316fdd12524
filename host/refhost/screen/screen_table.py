"""The table as the host's Spindrel functions see it in a screen session: every answer read from
the page on the screen, every action a mouse click on it, and every click confirmed on the page or
recorded as refused.

It answers the calls the simulated table answers, so the host's functions and the play job work
on either. Waiting is done on the wall clock, looking at the page every few hundredths of a
second.
"""
import threading
import time

from ..table.money import from_cents, to_cents
from .click_ledger import ClickLedger
from .reader import ScreenError
from .watcher import RoundWatcher, round_record

LOOK = 0.02             # between two looks while waiting on the page
CONFIRM_WITHIN = 1.0    # a click that shows nothing for this long is lost


class PageStalled(ScreenError):
    """The page did not change as a live table must (its rounds stopped)."""


class ScreenTable:
    def __init__(self, spec, page, reader, clicker, clock):
        self.casino = spec.casino
        self.name = spec.name
        self.currency = spec.currency
        # The chips the page shows, as the reader found them; the limits are the table's rules.
        self.chips = [from_cents(c) for c in sorted(reader.calibration.chips)]
        self.min_bet = spec.min_bet
        self.table_max = spec.table_max
        self.limit = spec.street_limit
        self.base_units = list(spec.base_units)
        self.betting_window = spec.betting_window
        self.spin_time = spec.spin_time
        self.max_wait = spec.max_wait
        self.page = page            # the table's side: deposit and start only, never read
        self.reader = reader
        self.clicker = clicker
        self.clock = clock
        self.on_round = None
        self.rounds = []            # RoundRecord, as the watcher read them off the page
        self.muted = False
        self.ledger = None
        self.watcher = None
        self.lost = []              # clicks that the page neither showed nor refused
        self._selected = None       # cents of the chip the page shows selected
        # The engine's bet begins with its first chip after it read a result: the round shown
        # then is the bet's, wherever its clicks land.
        self._bet_round = None
        self._bet_done = True
        self._lock = threading.Lock()

    # -- the account and the rounds -------------------------------------------------------------

    @property
    def account_balance(self):
        return from_cents(self.reader.observe().balance)

    @account_balance.setter
    def account_balance(self, amount):
        self.page.deposit(amount)

    @property
    def rejected(self):
        return self.ledger.refusals() if self.ledger is not None else []

    def open(self):
        """Starts the table's rounds and the watcher; the host's ledger starts from the page."""
        self.page.open()
        first = self._wait_for(lambda o: o.round >= 1, self.max_wait, "show its first round")
        self.ledger = ClickLedger(first.balance)
        self.watcher = RoundWatcher(self.reader, self._posted).start(first)
        return first

    def close(self):
        if self.watcher is not None:
            self.watcher.stop()

    def _posted(self, round_no, number, streets, balance, at):
        with self._lock:
            self.ledger.settle(round_no, number)
            record = round_record(round_no, number, streets, balance, at,
                                  self.ledger.refused_in(round_no))
            self.rounds.append(record)
        if self.on_round is not None:
            self.on_round(record)

    # -- looking --------------------------------------------------------------------------------

    def _wait_for(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while True:
            obs = self.reader.observe()
            if condition(obs):
                return obs
            if time.monotonic() >= deadline:
                raise PageStalled(f"the table page did not {what} within {seconds:g} s")
            time.sleep(LOOK)

    def can_bet(self):
        """Waits for betting to open, as long as the table's longest wait; False past it."""
        try:
            self._wait_for(lambda o: o.phase == "open", self.max_wait, "open betting")
        except PageStalled:
            return False
        return True

    def wait_bets_closed(self):
        self._wait_for(lambda o: o.phase != "open", self.betting_window + 5,
                       "close betting")
        return True

    def result(self, i):
        if not isinstance(i, int) or isinstance(i, bool) or i < 1:
            raise ValueError(f"result index must be an int from 1, not {i!r}")
        history = self.reader.observe().history
        self._bet_done = True
        if i > len(history):
            raise IndexError(f"the table page shows {len(history)} results, not {i}")
        return history[i - 1]

    def is_light(self):
        return self.reader.observe().light

    # -- clicking -------------------------------------------------------------------------------

    def select_chip(self, chip):
        cents = to_cents(chip)
        field = self.reader.calibration.chips.get(cents) if self.reader.calibration else None
        if field is None:
            raise ValueError(f"table {self.name} shows no chip of {chip!r}")
        if self._bet_done:
            self._bet_round, self._bet_done = self.reader.observe().round, False
        self.clicker.click(field)
        self._wait_for(lambda o: o.selected == cents, CONFIRM_WITHIN, f"select the chip {chip}")
        self._selected = cents
        return True

    def _bet_of(self, obs):
        return self._bet_round if self._bet_round is not None else obs.round

    def place(self, street):
        if not isinstance(street, int) or isinstance(street, bool) or not 1 <= street <= 12:
            raise ValueError(f"no street {street!r}; streets are 1 to 12")
        before = self.reader.observe()
        chip = self._selected or 0
        field = self.reader.calibration.fields[f"street_{street}"]
        self.clicker.click(field)
        want = before.streets[street] + chip

        def shown(o):
            # In the round it was made in, or, made as that round closed, the next one's first.
            return ((o.round == before.round and o.streets[street] == want)
                    or (o.round > before.round and o.streets[street] == chip > 0))
        bet = self._bet_of(before)
        return self._confirm(
            before, shown,
            lambda landed, at, reason: self.ledger.chip(bet, street, chip, landed, at, reason),
            f"chip on street {street}")

    def double(self):
        before = self.reader.observe()
        self.clicker.click(self.reader.calibration.fields["double"])
        want = {s: 2 * c for s, c in before.streets.items()}
        bet = self._bet_of(before)
        return self._confirm(
            before, lambda o: o.round == before.round and o.stake > 0 and o.streets == want,
            lambda landed, at, reason: self.ledger.double(bet, landed, at, reason), "double")

    def _confirm(self, before, shown, record, what):
        """Waits until the page shows the click's effect, or counts it refused; records which."""
        deadline = time.monotonic() + CONFIRM_WITHIN
        while True:
            obs = self.reader.observe()
            if shown(obs):
                with self._lock:
                    record(obs.round, obs.at, None)
                return True
            if obs.refused > before.refused:
                reason = "betting closed" if obs.phase != "open" else "refused by the table"
                with self._lock:
                    record(None, obs.at, reason)
                return False
            if time.monotonic() >= deadline:
                with self._lock:
                    record(None, obs.at, f"nothing shown within {CONFIRM_WITHIN:g} s")
                    self.lost.append((before.round, what))
                return False
            time.sleep(LOOK / 4)
