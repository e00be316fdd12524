"""One simulated live roulette table.

Rounds follow the clock: betting is open for ``betting_window`` seconds, then closed while the wheel
spins for ``spin_time`` seconds, then the number is posted, the layout is settled and the next round
opens at once (later when the table is stalled). Nothing runs in the background: every call first
catches the table up with the clock, posting the rounds whose time has passed.
"""
from dataclasses import dataclass

from .clock import wait_until
from .money import from_cents, to_cents

STREETS = range(1, 13)


def street_of(number):
    return (number - 1) // 3 + 1 if number else None


@dataclass(frozen=True)
class RoundRecord:
    round: int
    number: int
    street: object      # None for zero
    stake: float        # total on the layout when the wheel stopped
    won: object         # True / False, None when nothing was staked
    payout: float       # paid back, stake included
    balance: float      # account balance after settlement
    posted_at: float
    rejected: int       # clicks the table refused during this round


@dataclass(frozen=True)
class Rejection:
    round: int
    at: float
    action: str
    reason: str


class SimulatedTable:
    def __init__(self, spec, clock, rng, balance=1000):
        self.casino = spec.casino
        self.name = spec.name
        self.currency = spec.currency
        self.chips = list(spec.chips)
        self.min_bet = spec.min_bet
        self.table_max = spec.table_max
        self.limit = spec.street_limit
        self.base_units = list(spec.base_units)
        self.betting_window = spec.betting_window
        self.spin_time = spec.spin_time
        self.max_wait = spec.max_wait
        self.clock = clock
        self.on_round = None
        self.rounds = []
        self.rejected = []
        self.light_polls = 0
        self.muted = False
        self.layout = {}            # street -> cents on it this round
        self.selected_chip = None   # cents
        self._rng = rng
        self._balance = to_cents(balance)
        self._rejected_this_round = 0
        self._delay = 0.0
        # Latest first, as result_check reads it.
        self.history = [rng.randint(0, 36) for _ in range(spec.history_length)]
        # A newcomer joins at some point of the running round.
        self.round = 1
        now = clock.time()
        self._open_at = now - rng.uniform(0, self.betting_window + self.spin_time)
        self._schedule()

    # -- account ------------------------------------------------------------------------------

    @property
    def account_balance(self):
        return from_cents(self._balance)

    @account_balance.setter
    def account_balance(self, amount):
        self._balance = to_cents(amount)

    @property
    def stake_on_layout(self):
        return from_cents(sum(self.layout.values()))

    # -- rounds -------------------------------------------------------------------------------

    def _schedule(self):
        self._close_at = self._open_at + self.betting_window
        self._result_at = self._close_at + self.spin_time

    def catch_up(self):
        now = self.clock.time()
        while now >= self._result_at:
            self._post(self._result_at)

    def _post(self, at):
        number = self._rng.randint(0, 36)
        street = street_of(number)
        staked = sum(self.layout.values())
        payout = 12 * self.layout.get(street, 0)
        self._balance += payout
        record = RoundRecord(
            round=self.round, number=number, street=street, stake=from_cents(staked),
            won=(payout > 0) if staked else None, payout=from_cents(payout),
            balance=from_cents(self._balance), posted_at=at, rejected=self._rejected_this_round,
        )
        self.history.insert(0, number)
        self.rounds.append(record)
        self.layout = {}
        self._rejected_this_round = 0
        self.round += 1
        self._open_at = at + self._delay
        self._delay = 0.0
        self._schedule()
        if self.on_round is not None:
            self.on_round(record)

    def phase(self):
        """"open", "closed" (the wheel spins) or "waiting" (stalled between rounds)."""
        self.catch_up()
        now = self.clock.time()
        if now < self._open_at:
            return "waiting"
        return "open" if now < self._close_at else "closed"

    def betting_left(self):
        """Seconds until betting closes; none unless betting is open."""
        return max(0.0, self._close_at - self.clock.time()) if self.phase() == "open" else 0.0

    def stall(self, seconds):
        """Hold the next round back by ``seconds`` (a dealer change, a lost stream)."""
        if self.phase() == "waiting":
            self._open_at += seconds
            self._schedule()
        else:
            self._delay += seconds

    def can_bet(self):
        phase = self.phase()
        if phase == "open":
            return True
        opens = self._open_at if phase == "waiting" else self._result_at + self._delay
        now = self.clock.time()
        if opens - now > self.max_wait:
            wait_until(self.clock, now + self.max_wait)
            self.catch_up()
            return False
        wait_until(self.clock, opens)
        return self.phase() == "open"

    def wait_bets_closed(self):
        if self.phase() == "open":
            wait_until(self.clock, self._close_at)
            self.catch_up()
        return True

    def result(self, i):
        self.catch_up()
        if not isinstance(i, int) or isinstance(i, bool) or i < 1:
            raise ValueError(f"result index must be an int from 1, not {i!r}")
        if i > len(self.history):
            raise IndexError(f"the table's history holds {len(self.history)} results, not {i}")
        return self.history[i - 1]

    # -- the layout ---------------------------------------------------------------------------

    def _reject(self, action, reason):
        self._rejected_this_round += 1
        self.rejected.append(Rejection(self.round, self.clock.time(), action, reason))
        return False

    def select_chip(self, chip):
        cents = to_cents(chip)
        if cents not in {to_cents(c) for c in self.chips}:
            raise ValueError(f"table {self.name} has no chip of {chip!r}")
        self.selected_chip = cents
        return True

    def place(self, street):
        if not isinstance(street, int) or isinstance(street, bool) or street not in STREETS:
            raise ValueError(f"no street {street!r}; streets are 1 to 12")
        action = f"chip on street {street}"
        if self.phase() != "open":
            return self._reject(action, "betting closed")
        chip = self.selected_chip
        if chip is None:
            return self._reject(action, "no chip selected")
        if chip > self._balance:
            return self._reject(action, "balance too low")
        if self.layout.get(street, 0) + chip > to_cents(self.limit):
            return self._reject(action, "above the street limit")
        self.layout[street] = self.layout.get(street, 0) + chip
        self._balance -= chip
        return True

    def double(self):
        action = "double"
        if self.phase() != "open":
            return self._reject(action, "betting closed")
        staked = sum(self.layout.values())
        if not staked:
            return self._reject(action, "nothing to double")
        if staked > self._balance:
            return self._reject(action, "balance too low")
        if 2 * max(self.layout.values()) > to_cents(self.limit):
            return self._reject(action, "above the street limit")
        self.layout = {street: 2 * cents for street, cents in self.layout.items()}
        self._balance -= staked
        return True

    # -- the screen ---------------------------------------------------------------------------

    def is_light(self):
        if self.light_polls > 0:
            self.light_polls -= 1
            return True
        return False
