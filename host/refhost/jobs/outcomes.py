"""A plan's outcomes in money: the four results, where the final balance ends against the start,
what the session costs and how long it takes. Every figure the planner and the advisor show of a
plan comes from here, exact from `tollgrave_odds.session_odds`, or bounded or simulated when the
exact chain is past the cap (refhost.past_the_wall).

Each bet loses 1/37 of its stake on average (27/37 x 12/9 = 36/37 of it comes back), and with
whole cents per street every payout is exact, so the expected total stake is exactly 37 times the
expected loss (the session's losses are the sum of its bets' losses)."""
from dataclasses import dataclass, field

from . import no_odds

HOUSE_EDGE = 1 / 37


@dataclass(frozen=True)
class Setting:
    """What every plan at one table from one balance shares."""
    balance: object
    street_limit: object    # the table's limit per street
    round_seconds: float    # one round: betting open, then the spin
    currency: str = "EUR"


@dataclass
class Outcome:
    base_unit: object
    progression: list
    goal: object
    max_loss: object
    won: float
    lost: float
    table_limit: float
    tied: float
    above_start: float
    at_start: float
    below_start: float
    expected_balance: float
    expected_loss: float
    expected_bets: float
    expected_stake: float
    median_balance: float
    p5_balance: float
    seconds: float          # expected time at the table
    method: str = "exact"
    low: float = None       # "bounded": the interval that holds the exact chance of winning
    high: float = None
    runs: int = None        # "monte_carlo": sessions simulated, and the 95% interval of won
    interval: tuple = None
    no_bet: str = None      # why the first bet can never be placed, when it cannot
    final_balances: list = field(default_factory=list, repr=False)

    @property
    def loss_per_hour(self):
        return self.expected_loss * 3600 / self.seconds if self.seconds > 0 else 0.0

    @property
    def playable(self):
        return self.no_bet is None

    def as_json(self):
        doc = {name: getattr(self, name) for name in (
            "base_unit", "progression", "goal", "max_loss", "won", "lost", "table_limit", "tied",
            "above_start", "at_start", "below_start", "expected_balance", "expected_loss",
            "expected_bets", "expected_stake", "median_balance", "p5_balance", "method")}
        doc["progression"] = list(self.progression)
        doc["expected_seconds"] = self.seconds
        doc["expected_loss_per_hour"] = self.loss_per_hour
        if self.method == "bounded":
            doc["low"], doc["high"] = self.low, self.high
        if self.method == "monte_carlo":
            doc["runs"], doc["interval"] = self.runs, list(self.interval)
        doc["first_bet_possible"] = self.playable
        if self.no_bet:
            doc["no_bet"] = self.no_bet
        return doc


def first_bet_blocked(setting, unit, max_loss):
    """Why a session with this base unit can never place its first bet, or None."""
    stake = round(9 * unit, 2)
    if stake > max_loss:
        return (f"the first stake {stake:,.2f} is more than the loss limit {max_loss:,.2f}, "
                f"so no bet is ever placed")
    if round(stake / 9, 2) > setting.street_limit:
        return (f"the stake per street {unit} is above the table's limit "
                f"{setting.street_limit:,.2f}, so no bet is ever placed")
    return None


def quantile(final_balances, share):
    """The lowest final balance b with a chance of at least `share` of ending at b or lower."""
    total = 0.0
    for balance, p in final_balances:
        total += p
        if total >= share - 1e-12:
            return balance
    return final_balances[-1][0] if final_balances else None


def from_distribution(setting, unit, progression, goal, max_loss, results, expected_bets,
                      final_balances, **method):
    """An Outcome from the four results (won, lost, table limit, tied), the expected bets and the
    final balances [(balance, chance)] ascending."""
    start = round(setting.balance, 2)
    above = sum((p for b, p in final_balances if round(b, 2) > start), 0.0)
    at = sum((p for b, p in final_balances if round(b, 2) == start), 0.0)
    below = sum((p for b, p in final_balances if round(b, 2) < start), 0.0)
    expected_balance = sum((b * p for b, p in final_balances), 0.0)
    loss = setting.balance - expected_balance
    return Outcome(
        base_unit=unit, progression=list(progression), goal=goal, max_loss=max_loss,
        won=results[0], lost=results[1], table_limit=results[2], tied=results[3],
        above_start=above, at_start=at, below_start=below,
        expected_balance=expected_balance, expected_loss=loss, expected_bets=expected_bets,
        expected_stake=loss / HOUSE_EDGE,
        median_balance=quantile(final_balances, 0.5), p5_balance=quantile(final_balances, 0.05),
        # the round running when the session starts goes by without a bet; each bet is one round
        seconds=(expected_bets + 1) * setting.round_seconds,
        no_bet=first_bet_blocked(setting, unit, max_loss) if expected_bets == 0 else None,
        final_balances=final_balances, **method)


def exact(odds, setting, unit, progression, goal, max_loss, max_states):
    """The exact Outcome, or the one-line reason there is none (past max_states, or a plan the
    engine itself cannot play); `odds` is the tollgrave_odds module."""
    try:
        r = odds.session_odds(unit, setting.balance, goal, max_loss, list(progression),
                              setting.street_limit, max_states=max_states)
    except ValueError as e:
        return no_odds.reason(e)
    return from_distribution(setting, unit, progression, goal, max_loss,
                             (r.won, r.lost, r.table_limit, r.tied), r.expected_bets,
                             r.final_balances)


def better(a, b):
    """True when plan a beats plan b: a higher chance of winning, ties to the smaller expected
    loss. A plan that never bets beats none."""
    if not a.playable:
        return False
    if b is None or not b.playable:
        return True
    return (a.won, -a.expected_loss) > (b.won, -b.expected_loss)


def best(outcomes):
    """Index of the best of the outcomes (Outcome or a reason text); None when none is playable."""
    at = None
    for i, o in enumerate(outcomes):
        if isinstance(o, Outcome) and better(o, None if at is None else outcomes[at]):
            at = i
    return at
