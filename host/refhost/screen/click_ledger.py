"""The host's own ledger of a screen session, in cents: every click as the engine asked for it,
and as the page showed it (confirmed) or refused it, round by round.

The engine counts every stake it asked for, whatever the table did with its clicks, so the host
keeps both: what each bet asked for, under the round the bet began in, and what the page took,
under the round each click landed in (a click that came late lands in the next round).
"""
from dataclasses import dataclass, field

from ..table.simulated_table import Rejection, street_of


@dataclass
class RoundClicks:
    asked: dict = field(default_factory=dict)       # street -> cents, as the engine counts it
    confirmed: dict = field(default_factory=dict)   # street -> cents, as the page showed it
    refused: list = field(default_factory=list)     # Rejection

    @property
    def asked_stake(self):
        return sum(self.asked.values())

    @property
    def confirmed_stake(self):
        return sum(self.confirmed.values())


class ClickLedger:
    def __init__(self, balance_cents):
        self.start = balance_cents
        self.balance = balance_cents    # the host's view: confirmed stakes off, payouts on
        self.rounds = {}                # round -> RoundClicks
        self.settled = {}               # round -> (number, payout cents, balance after)
        self.confirmed = 0

    def _round(self, number):
        return self.rounds.setdefault(number, RoundClicks())

    def chip(self, bet_round, street, cents, landed, at, reason=None):
        """One chip the engine laid in its bet of bet_round: taken in round ``landed`` (the next
        one, for a click that came late), or refused (landed None) for ``reason``."""
        asked = self._round(bet_round).asked
        asked[street] = asked.get(street, 0) + cents
        if landed is not None:
            confirmed = self._round(landed).confirmed
            confirmed[street] = confirmed.get(street, 0) + cents
            self.balance -= cents
            self.confirmed += 1
        else:
            self._round(bet_round).refused.append(
                Rejection(bet_round, at, f"chip on street {street}", reason))

    def double(self, bet_round, landed, at, reason=None):
        r = self._round(bet_round)
        r.asked = {s: 2 * c for s, c in r.asked.items()}
        if landed is not None:
            taken = self._round(landed)
            self.balance -= taken.confirmed_stake
            taken.confirmed = {s: 2 * c for s, c in taken.confirmed.items()}
            self.confirmed += 1
        else:
            r.refused.append(Rejection(bet_round, at, "double", reason))

    def settle(self, round_no, number):
        """Pays the round's confirmed layout on number; the payout in cents."""
        r = self.rounds.get(round_no, RoundClicks())
        payout = 12 * r.confirmed.get(street_of(number), 0)
        self.balance += payout
        self.settled[round_no] = (number, payout, self.balance)
        return payout

    def refusals(self):
        return [x for r in self.rounds.values() for x in r.refused]

    def refused_in(self, round_no):
        r = self.rounds.get(round_no)
        return len(r.refused) if r is not None else 0
