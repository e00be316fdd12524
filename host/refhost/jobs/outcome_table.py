"""How plans' outcomes are printed: two tables, the results and the money, a row per plan, and
the lines about one plan in full."""
import Spindrel

from ..console import field, money
from .outcomes import HOUSE_EDGE, Outcome


def pct(share):
    return "-" if share is None else f"{100 * share:.2f}%"


def chance_text(o):
    """The chance of winning as the method gives it: exact, an interval that holds it, or an
    estimate with its 95% interval."""
    if o.method == "bounded":
        return (f"{pct(o.won)} to {pct(o.high)} chance of reaching the goal (the exact value lies "
                f"between: its rarest sessions, {pct(o.high - o.low)} of them, left out)")
    if o.method == "monte_carlo":
        lo, hi = o.interval
        return (f"{pct(o.won)} chance of reaching the goal (Monte Carlo of {o.runs:,} sessions of "
                f"your ledger, 95% interval {pct(lo)} to {pct(hi)})")
    return f"{pct(o.won)} chance of reaching the goal (exact)"


def _label_width(labels):
    return max([9] + [len(str(x)) for x in labels])


def results_table(labels, outcomes, marks):
    """The four results and where the balance ends against the start, a row per plan; a row
    without an Outcome prints its reason."""
    w = _label_width(labels)
    print(f"  {'':>{w}}  {'results':<34}  {'final balance vs the start':<25}")
    print(f"  {'base unit':>{w}}  {'won':>7}  {'lost':>7}  {'limit':>7}  {'tied':>7}  "
          f"{'above':>7}  {'at':>7}  {'below':>7}")
    for label, o, mark in zip(labels, outcomes, marks):
        if not isinstance(o, Outcome):
            print(f"  {label:>{w}}  skipped: {o}{mark}")
            continue
        if not o.playable:
            print(f"  {label:>{w}}  never bets: {o.no_bet}{mark}")
            continue
        print(f"  {label:>{w}}  {pct(o.won):>7}  {pct(o.lost):>7}  {pct(o.table_limit):>7}  "
              f"{pct(o.tied):>7}  {pct(o.above_start):>7}  {pct(o.at_start):>7}  "
              f"{pct(o.below_start):>7}{mark}{method_note(o)}")


def method_note(o):
    """After a row that is not exact: how its chance of winning was had."""
    if o.method == "bounded":
        return f"  (won between {pct(o.low)} and {pct(o.high)}: rarest sessions left out)"
    if o.method == "monte_carlo":
        lo, hi = o.interval
        return f"  (Monte Carlo of {o.runs:,} sessions: won {pct(lo)} to {pct(hi)}, 95%)"
    return ""


def money_table(labels, outcomes, marks):
    """The money and the time, a row per plan with an Outcome that bets."""
    w = _label_width(labels)
    print(f"  {'base unit':>{w}}  {'exp. bal':>9}  {'exp. loss':>9}  {'median':>9}  "
          f"{'5% worst':>9}  {'exp. stake':>10}  {'bets':>7}  {'at table':>8}  {'loss/hour':>9}")
    for label, o, mark in zip(labels, outcomes, marks):
        if not isinstance(o, Outcome) or not o.playable:
            continue
        print(f"  {label:>{w}}  {money(o.expected_balance):>9}  {money(o.expected_loss):>9}  "
              f"{money(o.median_balance):>9}  {money(o.p5_balance):>9}  "
              f"{money(o.expected_stake):>10}  {o.expected_bets:>7.1f}  "
              f"{Spindrel.format_time(round(o.seconds)):>8}  {money(o.loss_per_hour):>9}{mark}")


def detail(o, balance, currency):
    """One plan in full, in money."""
    if not o.playable:
        field("never bets", o.no_bet)
        return
    field("results", f"won {pct(o.won)}, lost {pct(o.lost)}, table limit {pct(o.table_limit)}, "
                     f"tied {pct(o.tied)}")
    field("ends", f"above the start {pct(o.above_start)}, at it {pct(o.at_start)}, "
                  f"below it {pct(o.below_start)}")
    field("balance", f"expected {money(o.expected_balance)} {currency} (start {money(balance)}, "
                     f"an expected loss of {money(o.expected_loss)}); median "
                     f"{money(o.median_balance)}, 5% worst {money(o.p5_balance)}")
    field("stake", f"{money(o.expected_stake)} {currency} bet in all, on average; the house edge "
                   f"({100 * HOUSE_EDGE:.2f}% of it) is the expected loss, "
                   f"{money(o.expected_loss)}")
    field("time", f"{o.expected_bets:.1f} bets, about {Spindrel.format_time(round(o.seconds))} at "
                  f"the table: a loss of {money(o.loss_per_hour)} {currency} an hour")


def plan_name(unit, progression):
    return f"base unit {unit}, progression {','.join(map(str, progression)) or '(none)'}"


def interval_text(o):
    """The chance of the goal with its interval when it is not exact: "38.85%", "38.80% to
    38.90%" (bounded), "38.85% (95%: 37.90% to 39.81%)" (Monte Carlo)."""
    if o.method == "bounded":
        return f"{pct(o.low)} to {pct(o.high)}"
    if o.method == "monte_carlo":
        lo, hi = o.interval
        return f"{pct(o.won)} (95%: {pct(lo)} to {pct(hi)})"
    return pct(o.won)


def side_by_side(columns):
    """The chance and the money measures of a few plans, a column each: [(heading, Outcome)]."""
    w = max([22] + [len(h) for h, _ in columns])
    print("  " + f"{'':<18}" + "".join(f"  {h:>{w}}" for h, _ in columns))
    rows = (("chance of the goal", interval_text),
            ("expected loss", lambda o: money(o.expected_loss)),
            ("median balance", lambda o: money(o.median_balance)),
            ("5% worst balance", lambda o: money(o.p5_balance)))
    for name, show in rows:
        print("  " + f"{name:<18}" + "".join(f"  {show(o):>{w}}" for _, o in columns))
