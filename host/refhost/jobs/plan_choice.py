"""Which plan to advise, and what the advice costs the player. The choice is made among the
candidates *and* the player's own plan, so the advice is never worse than the player's plan on
both the chance of the goal and the expected loss; the measures on which it is worse are named;
and a pick among noisy figures says when its interval overlaps another plan's, and how many runs
would tell the two apart."""
import math
from dataclasses import dataclass

from ..console import money
from .exact_odds import Z95
from .outcomes import better
from .past_the_wall import wilson


def _playable(o):
    # an Outcome or a grid's Solved plan; a text is the reason a plan has no odds
    return o is not None and not isinstance(o, str) and o.playable


def dominates(a, b):
    """True when plan a is at least as good as plan b on both the chance of the goal and the
    expected loss, and better on one of them."""
    return (a.won >= b.won and a.expected_loss <= b.expected_loss
            and (a.won > b.won or a.expected_loss < b.expected_loss))


def ranked(plans):
    """The playable plans, best first: the chance of the goal, ties to the smaller expected loss;
    an equal plan keeps its place (the player's own first when it is listed first)."""
    return sorted((o for o in plans if _playable(o)), key=lambda o: (-o.won, o.expected_loss))


@dataclass
class Choice:
    pick: object        # an Outcome, or None when no plan bets
    stands: bool        # the pick is the player's own plan: nothing beats it
    runner_up: object   # the next plan by the same order, or None


def choose(player, candidates):
    """The plan to advise among the player's own (an Outcome or the reason it has none) and the
    candidates. The player's plan stands unless a candidate beats it."""
    pool = ([player] if _playable(player) else []) + [o for o in candidates if o is not player]
    order = ranked(pool)
    if not order:
        return Choice(None, False, None)
    pick = order[0]
    if _playable(player) and not better(pick, player):
        pick = player
    rest = [o for o in order if o is not pick]
    return Choice(pick, pick is player, rest[0] if rest else None)


# (what the measure is called, its attribute, +1 when more is better)
MEASURES = (("chance of the goal", "won", +1), ("expected loss", "expected_loss", -1),
            ("median balance", "median_balance", +1), ("5% worst balance", "p5_balance", +1))


def worse_on(pick, player):
    """The money measures on which the pick is worse than the player's plan: [(name, by)], the
    amount always positive; the chance is in points."""
    if not (_playable(pick) and _playable(player)) or pick is player:
        return []
    out = []
    for name, attr, sign in MEASURES:
        diff = sign * (getattr(pick, attr) - getattr(player, attr))
        if diff < -(0.00005 if attr == "won" else 0.005):
            out.append((name, -diff))
    return out


def worse_words(worse):
    """"a 5% worst balance 40.00 lower than your plan's, an expected loss 1.20 higher ..."."""
    words = []
    for name, by in worse:
        if name == "chance of the goal":
            words.append(f"a chance of the goal {100 * by:.2f} points lower than your plan's")
        elif name == "expected loss":
            words.append(f"an expected loss {money(by)} higher than your plan's")
        else:
            words.append(f"a {name} {money(by)} lower than your plan's")
    return ", ".join(words)


def interval(o):
    """The interval that holds (bounded) or likely holds (Monte Carlo, 95%) the chance of the
    goal; a point for an exact figure."""
    if o.method == "bounded":
        return o.low, o.high
    if o.method == "monte_carlo":
        return tuple(o.interval)
    return o.won, o.won


def overlap(a, b):
    lo_a, hi_a = interval(a)
    lo_b, hi_b = interval(b)
    return lo_a <= hi_b and lo_b <= hi_a


def separable(pick, others):
    """For a pick that is not exact: False when its interval overlaps another plan's, else True;
    None for an exact pick (nothing to separate)."""
    if pick is None or pick.method == "exact":
        return None
    return not any(overlap(pick, o) for o in others if _playable(o) and o is not pick)


def runs_to_separate(a, b):
    """How many runs each Monte Carlo would need for the 95% intervals of a and b to part, or
    None when more runs cannot do it (a bounded figure, or the same chance)."""
    if "bounded" in (a.method, b.method) or a.won == b.won:
        return None
    noisy = [o for o in (a, b) if o.method == "monte_carlo"]
    spread = sum(math.sqrt(max(o.won * (1 - o.won), 1e-12)) for o in noisy)
    if spread == 0:
        return None
    # the normal approximation first, then up to where the Wilson intervals themselves part
    n = max(2, math.ceil((Z95 * spread / abs(a.won - b.won)) ** 2))

    def span(o, runs):
        return wilson(o.won * runs, runs) if o.method == "monte_carlo" else (o.won, o.won)
    while True:
        (lo_a, hi_a), (lo_b, hi_b) = span(a, n), span(b, n)
        if hi_a < lo_b or hi_b < lo_a:
            return n
        n = math.ceil(n * 1.01)


def noise_words(pick, runner_up, name_of):
    """The line that says the pick and the runner-up cannot be told apart, or None when they can
    (or when both are exact)."""
    if pick is None or runner_up is None or (pick.method == runner_up.method == "exact"):
        return None
    if not overlap(pick, runner_up):
        return None
    runs = [o.runs for o in (pick, runner_up) if o.method == "monte_carlo"]
    at = f"at {max(runs):,} runs" if runs else "with the rarest sessions left out"
    need = runs_to_separate(pick, runner_up)
    more = (f"; about {need:,} runs of each would separate them" if need
            else "; more runs would not separate them (raise --max-states for exact odds)")
    return (f"{name_of(pick)} and {name_of(runner_up)} cannot be told apart {at}: their intervals "
            f"overlap{more}")


def frontier(plans):
    """The plans no other plan beats on both chance and expected loss, by expected loss."""
    out, top = [], -1.0
    for o in sorted(plans, key=lambda o: (o.expected_loss, -o.won)):
        if o.won > top:
            out.append(o)
            top = o.won
    return out


@dataclass
class Pair:
    """The plans of one goal and loss limit: the best of them, and their frontier."""
    goal: object
    max_loss: object
    best: object
    frontier: list


def per_pair(plans):
    """A Pair for each (goal, loss limit) with a plan that bets, by goal then loss limit; a
    higher chance of an easier goal is no better plan, so plans are weighed within a pair only."""
    groups = {}
    for o in plans:
        if o.playable:
            groups.setdefault((o.goal, o.max_loss), []).append(o)
    return [Pair(goal, loss, ranked(group)[0], frontier(group))
            for (goal, loss), group in sorted(groups.items())]
