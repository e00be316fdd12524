"""The exact chance of each result from where a session stands, round by round: the host's
ledger (jobs/ledger.py) follows the rounds it sees, and tollgrave_odds.session_odds is asked
from the balance, peak and level it stands at."""
import copy

from . import no_odds
from .ledger import Ledger


# A round's solve is asked for at most this many states: a round must not wait on it.
MAX_STATES = 250_000


class LiveChance:
    def __init__(self, odds, base_unit, balance, goal, loss, progression, street_limit,
                 max_states=MAX_STATES, ledger=None):
        """``ledger``: the session's own, which its owner moves on (then ask ``odds``); else
        one of its own, which ``after`` moves on."""
        self._odds = odds
        self._args = (base_unit, balance, goal, loss, list(progression), street_limit)
        self._max_states = min(max_states, MAX_STATES)
        self.ledger = ledger or Ledger(odds, base_unit, balance, progression)
        self.past_cap = None   # why no odds are asked any more

    def __copy__(self):
        # A copy follows its own rounds from here: its ledger is its own.
        twin = object.__new__(type(self))
        twin.__dict__.update(self.__dict__)
        twin.ledger = copy.copy(self.ledger)
        return twin

    @property
    def balance(self):
        return self.ledger.balance

    @property
    def peak(self):
        return self.ledger.peak

    @property
    def level(self):
        return self.ledger.level

    def after(self, stake, won):
        """Moves the ledger on by one round (stake None: no bet), then the odds from there:
        a SessionOdds, or the one-line reason there are none."""
        if stake is not None and stake > 0:
            self.ledger.settle(stake, won)
        return self.odds()

    def odds(self):
        if self.past_cap:
            return self.past_cap
        try:
            return self._odds.session_odds(*self._args, max_states=self._max_states,
                                           start=self.ledger.start())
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
