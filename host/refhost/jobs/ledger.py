"""The engine's ledger as the host follows it, in whole cents: the balance, the peak and the level
(losses since the last peak) that the live session keeps, from the bets the host sees settled or
from the balances the session saved. The live chance asks its odds from this state, the stop
reason reads the next stake off it, and the session's balance is reported from it.

The engine's balances are floats rounded to cents; ``cents`` is the one place they become whole
cents. A win returns 12/9 of the stake (a 2:1 street on 9 streets); every stake is 9 times whole
cents, so the payout is exact in cents. The stake per level is the exact odds module's
(tollgrave_odds.session_stake), the engine's own rule."""
from ..table.money import from_cents, to_cents


def cents(amount):
    """Whole cents of an engine balance or stake (a float rounded to cents, or an int)."""
    return to_cents(amount)


class Ledger:
    def __init__(self, odds, base_unit, initial_balance, progression):
        self._odds = odds
        self._unit = base_unit
        self._progression = list(progression)
        self.balance_cents = cents(initial_balance)
        self.peak_cents = self.balance_cents
        self.losses = 0         # since the last peak: 0 is the base stake

    # -- what the session stands at -----------------------------------------------------------

    @property
    def balance(self):
        return from_cents(self.balance_cents)

    @property
    def peak(self):
        return from_cents(self.peak_cents)

    @property
    def level(self):
        """The level as the exact odds' ``start`` takes it: -1 at the base stake."""
        return self.losses - 1

    def start(self):
        """(balance, peak, level), the state session_odds solves from."""
        return self.balance, self.peak, self.level

    def next_stake(self):
        """The stake the session places next; None past the last doubling."""
        return self._odds.session_stake(self._unit, self._progression, self.losses)

    # -- moving on --------------------------------------------------------------------------

    def settle(self, stake, won):
        """One bet of ``stake`` settled: lost, one level up; won, back to the base stake on a
        new peak (a win below the peak keeps the level)."""
        placed = self.balance_cents - cents(stake)
        if won:
            self.balance_cents = placed + cents(stake) * 12 // 9
            if self.balance_cents >= self.peak_cents:
                self.peak_cents, self.losses = self.balance_cents, 0
        else:
            self.balance_cents = placed
            self.losses += 1

    def follow(self, balance):
        """The next saved balance, as the bet at the next stake settled it; False (the ledger
        unchanged) when no win or loss of that stake gives it, or past the last doubling."""
        stake = self.next_stake()
        if stake is None:
            return False
        placed = self.balance_cents - cents(stake)
        after = cents(balance)
        if after == placed:
            self.settle(stake, False)
        elif after == placed + cents(stake) * 12 // 9:
            self.settle(stake, True)
        else:
            return False
        return True


def followed(odds, base_unit, progression, initial_balance, balances):
    """The ledger after a session's saved balances (the first is the start); None when they do
    not follow the progression."""
    ledger = Ledger(odds, base_unit, initial_balance, progression)
    if balances:
        ledger.balance_cents = cents(balances[0])
    for balance in balances[1:]:
        if not ledger.follow(balance):
            return None
    return ledger
