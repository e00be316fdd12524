"""The exact chance of each result from where a session stands, round by round: the host follows
the session's ledger from the rounds it sees (balance, peak and level, as the live session keeps
them) and asks tollgrave_odds.session_odds from that state."""
from . import no_odds
from ..table.money import from_cents, to_cents


# A round's solve is asked for at most this many states: a round must not wait on it.
MAX_STATES = 250_000


class LiveChance:
    def __init__(self, odds, base_unit, balance, goal, loss, progression, street_limit,
                 max_states=MAX_STATES):
        self._odds = odds
        self._args = (base_unit, balance, goal, loss, list(progression), street_limit)
        self._max_states = min(max_states, MAX_STATES)
        self.balance = round(balance, 2)
        self.peak = self.balance
        self.level = -1        # the base stake; one up after each loss, back on a new peak
        self.past_cap = None   # why no odds are asked any more

    def after(self, stake, won):
        """Moves the ledger on by one round (stake None: no bet), then the odds from there:
        a SessionOdds, or the one-line reason there are none."""
        if stake is not None and stake > 0:
            # in cents, as the table pays: a win returns 12/9 of the stake
            after_bet = to_cents(self.balance) - to_cents(stake)
            if won:
                balance = from_cents(after_bet + to_cents(stake) * 12 // 9)
                if balance >= self.peak:
                    self.peak, self.level = balance, -1
                self.balance = balance
            else:
                self.balance = from_cents(after_bet)
                self.level += 1
        return self.odds()

    def odds(self):
        if self.past_cap:
            return self.past_cap
        try:
            return self._odds.session_odds(*self._args, max_states=self._max_states,
                                           start=(self.balance, self.peak, self.level))
        except ValueError as e:
            found = no_odds.reason(e)
            if no_odds.past_the_cap(found):
                # the chains from later states are about as large: not asked again this session
                self.past_cap = found
            return found


def text(r):
    """The chances as a round's line ends: won, lost, table limit, tied."""
    if isinstance(r, str):
        return "  (past the cap)" if no_odds.past_the_cap(r) else "  (no exact odds from here)"
    return (f"  {100 * r.won:>6.2f}% {100 * r.lost:>6.2f}% {100 * r.table_limit:>6.2f}% "
            f"{100 * r.tied:>6.2f}%")


HEADER = f"  {'won':>7} {'lost':>7} {'limit':>7} {'tied':>7}  (exact, from here)"
