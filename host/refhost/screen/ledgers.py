"""The three ledgers of a screen session, side by side, round by round: the host's (its confirmed
clicks and the numbers the watcher read), the engine's (the balances it saved), and the table
page's (the stake and balance it showed)."""
from dataclasses import dataclass

from ..table.money import to_cents


@dataclass(frozen=True)
class RoundCheck:
    round: int
    number: int
    asked: int          # cents the engine counted as staked
    confirmed: int      # cents the page showed taken, click by click
    page_stake: int     # cents on the layout when the wheel stopped, as the page showed it
    host: int           # the host's balance after the round
    engine: object      # the engine's balance after the round (None: it made no bet in it)
    page: int           # the page's balance after the round
    refused: tuple      # the refused clicks' "action: reason"

    def differences(self):
        out = []
        if self.confirmed != self.page_stake:
            out.append(f"confirmed stake {_m(self.confirmed)}, the page's {_m(self.page_stake)}")
        if self.asked != self.confirmed:
            out.append(f"the engine counted {_m(self.asked)} staked, the page took "
                       f"{_m(self.confirmed)}")
        if self.host != self.page:
            out.append(f"host balance {_m(self.host)}, the page's {_m(self.page)}")
        if self.engine is not None and self.engine != self.page:
            out.append(f"engine balance {_m(self.engine)}, the page's {_m(self.page)}")
        return out


def _m(cents):
    sign = "-" if cents < 0 else ""
    return f"{sign}{abs(cents) // 100:,}.{abs(cents) % 100:02d}"


def engine_balances_after(engine_series, bet_rounds):
    """{round: the engine's balance after it, in cents} for the rounds it bet in.

    The engine saves the balance before each bet and the final one, so the entry after bet k is
    its balance once bet k's round was settled."""
    if len(engine_series) < 2:
        return {}
    balances = [to_cents(b) for b in engine_series[1]]
    return {r: balances[k + 1] for k, r in enumerate(bet_rounds) if k + 1 < len(balances)}


def check(screen_table, engine_series):
    ledger = screen_table.ledger
    bet_rounds = sorted(r for r, clicks in ledger.rounds.items() if clicks.asked)
    engine = engine_balances_after(engine_series, bet_rounds)
    rows = []
    for record in screen_table.rounds:
        clicks = ledger.rounds.get(record.round)
        settled = ledger.settled.get(record.round)
        rows.append(RoundCheck(
            round=record.round, number=record.number,
            asked=clicks.asked_stake if clicks else 0,
            confirmed=clicks.confirmed_stake if clicks else 0,
            page_stake=to_cents(record.stake),
            host=settled[2] if settled else ledger.balance,
            engine=engine.get(record.round), page=to_cents(record.balance),
            refused=tuple(f"{x.action}: {x.reason}" for x in clicks.refused) if clicks else ()))
    return rows


def same_rounds(screen_rounds, simulated_rounds):
    """Lines that say where the screen's rounds and the simulated table's part; none when they
    are the same (number, stake, result and balance of every round)."""
    key = round_key
    out = []
    for k in range(max(len(screen_rounds), len(simulated_rounds))):
        s = screen_rounds[k] if k < len(screen_rounds) else None
        v = simulated_rounds[k] if k < len(simulated_rounds) else None
        if s is not None and v is not None and key(s) == key(v):
            continue
        out.append(f"round {k + 1}: screen {_round_text(s)}, simulated {_round_text(v)}"
                   + (f" ({s.rejected} clicks refused)" if s is not None and s.rejected else ""))
    return out


def round_key(r):
    return (r.number, to_cents(r.stake), r.won, to_cents(r.balance))


def _round_text(r):
    if r is None:
        return "none"
    bet = "no bet" if r.won is None else f"stake {_m(to_cents(r.stake))} " \
                                           f"{'won' if r.won else 'lost'}"
    return f"{r.number}, {bet}, balance {_m(to_cents(r.balance))}"
