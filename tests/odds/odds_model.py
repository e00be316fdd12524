"""Exact odds of the two sessions in plain Python: the states are walked with the interpreter's own
arithmetic (the steps of tests/models.py and of the live session's ledger), the chain is solved with
`fractions.Fraction` probabilities by eliminating one state after another. Small cases only: the
probabilities' denominators are powers of 37.

The solver is deliberately unlike the module's (no components, no forward propagation): when a
state s is eliminated, each way u -> s -> w becomes u -> w with weight p(u,s) p(s,w) / (1 - p(s,s)),
and s's expected remaining steps are folded into u's."""
import math
from fractions import Fraction

import models

WIN = Fraction(27, 37)   # nine distinct streets: 27 of the 37 pockets
LOSS = 1 - WIN


def simulator_chain(base_unit, initial_balance, goal, max_loss):
    """Start state, successors of a state (None when the loop stops there) and the outcome of a stop."""
    initial_balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    start = (round(initial_balance, 2), initial_balance, 1)

    def stake(state):
        balance, initial_balance_1, Level = state
        return models.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)

    def step(state):
        balance, initial_balance_1, Level = state
        if not (balance >= (initial_balance - max_loss) + stake(state) and balance < initial_balance + goal):
            return None
        balance = round(balance - stake(state), 2)
        lost = (balance, initial_balance_1, Level + 1)
        balance = balance + round(12 * stake((balance, initial_balance_1, Level)) / 9, 2)
        won = (balance, balance, 1) if balance > initial_balance_1 else (balance, initial_balance_1, Level)
        return won, lost

    def outcome(state):
        return "yes" if state[0] >= initial_balance + goal else "no"

    return start, step, outcome


def session_chain(base_unit, initial_balance, goal, max_loss, progression, max_street_stake,
                  at=None):
    """The live session's ledger: state (balance, last_balance, counter, bet_amount); from its
    start, or from `at` = (balance, last_balance, counter) mid-way."""
    prog = progression + [2] * 1000
    balance = round(initial_balance, 2)
    start = (balance, balance, -1, round(9 * base_unit, 2))
    if at is not None:
        b, last, counter = at
        product = math.prod(prog[counter - i] for i in range(counter + 1))
        start = (b, last, counter, round(9 * base_unit * product, 2))

    def step(state):
        balance, last_balance, counter, bet_amount = state
        if not (balance < initial_balance + goal and balance - bet_amount >= initial_balance - max_loss
                and round(bet_amount / 9, 2) <= max_street_stake):
            return None
        balance = round(balance - bet_amount, 2)
        won_balance = round(balance + 12 * (bet_amount / 9), 2)
        if won_balance >= round(last_balance, 2):
            won = (won_balance, round(won_balance, 2), -1, round(9 * base_unit, 2))
        else:
            won = (won_balance, last_balance, counter, bet_amount)
        counter += 1
        prog_product = math.prod(prog[counter - i] for i in range(counter + 1))
        lost = (balance, last_balance, counter, round(9 * base_unit * prog_product, 2))
        return won, lost

    def outcome(state):
        balance, _, _, bet_amount = state
        if balance >= initial_balance + goal:
            return "Won"
        if not (balance - bet_amount >= initial_balance - max_loss) and balance != initial_balance:
            return "Lost"
        if round(bet_amount / 9, 2) > max_street_stake:
            return "Table Limit"
        return "Tied"

    return start, step, outcome


def solve(start, step, weight=None):
    """Absorption probabilities of the stopping states and the expected number of steps, from `start`;
    with `weight`, the expected sum of weight(state) over the states a step leaves instead.

    Returns (states reached, {stopping state: probability}, expected steps)."""
    succ = {}        # transient state -> {next state: probability}
    stops = set()
    todo = [start]
    seen = {start}
    while todo:
        s = todo.pop()
        nxt = step(s)
        if nxt is None:
            stops.add(s)
            continue
        edges = {}
        for t, p in zip(nxt, (WIN, LOSS)):
            edges[t] = edges.get(t, 0) + p
            if t not in seen:
                seen.add(t)
                todo.append(t)
        succ[s] = edges
    pred = {s: set() for s in seen}
    for s, edges in succ.items():
        for t in edges:
            pred[t].add(s)
    steps = {s: Fraction(1) if weight is None else Fraction(weight(s)) for s in succ}
    for s in [s for s in succ if s != start]:
        edges = succ.pop(s)
        stay = edges.pop(s, 0)
        pred[s].discard(s)
        keep = 1 / (1 - stay)
        for u in pred[s]:
            ue = succ[u]
            w_us = ue.pop(s)
            steps[u] += w_us * keep * steps[s]
            for t, p in edges.items():
                ue[t] = ue.get(t, 0) + w_us * keep * p
                pred[t].add(u)
        for t in edges:
            pred[t].discard(s)
        del steps[s]
    if start in stops:
        return len(seen), {start: Fraction(1)}, Fraction(0)
    edges = succ[start]
    keep = 1 / (1 - edges.pop(start, 0))
    return len(seen), {t: p * keep for t, p in edges.items()}, steps[start] * keep


def simulator_odds(base_unit, initial_balance, goal, max_loss):
    start, step, outcome = simulator_chain(base_unit, initial_balance, goal, max_loss)
    states, ends, spins = solve(start, step)
    win = sum((p for s, p in ends.items() if outcome(s) == "yes"), Fraction(0))
    return {"win": win, "expected_spins": spins, "states": states}


def session_odds(base_unit, initial_balance, goal, max_loss, progression, max_street_stake,
                 at=None):
    start, step, outcome = session_chain(base_unit, initial_balance, goal, max_loss, progression,
                                         max_street_stake, at)
    states, ends, bets = solve(start, step)
    result = {"won": Fraction(0), "lost": Fraction(0), "table_limit": Fraction(0), "tied": Fraction(0),
              "expected_bets": bets, "states": states}
    key = {"Won": "won", "Lost": "lost", "Table Limit": "table_limit", "Tied": "tied"}
    finals = {}
    for s, p in ends.items():
        result[key[outcome(s)]] += p
        finals[s[0]] = finals.get(s[0], 0) + p
    result["expected_balance"] = sum(Fraction(b) * p for b, p in finals.items())
    result["final_balances"] = sorted(finals.items())
    return result


def session_expected_stake(base_unit, initial_balance, goal, max_loss, progression,
                           max_street_stake):
    """The expected sum of the stakes of a live session's bets: each bet's bet_amount counted in
    the state the bet leaves."""
    start, step, _ = session_chain(base_unit, initial_balance, goal, max_loss, progression,
                                   max_street_stake)
    return solve(start, step, weight=lambda state: state[3])[2]


def has_cycle(start, step):
    """Whether some state reachable from `start` can come back to itself (a self-loop counts)."""
    colour = {}

    def visit(s):
        # iterative depth-first search: a grey state met again closes a cycle
        stack = [(s, iter(step(s) or ()))]
        colour[s] = "grey"
        while stack:
            state, successors = stack[-1]
            for t in successors:
                if colour.get(t) == "grey":
                    return True
                if t not in colour:
                    colour[t] = "grey"
                    stack.append((t, iter(step(t) or ())))
                    break
            else:
                colour[state] = "black"
                stack.pop()
        return False

    return visit(start)
