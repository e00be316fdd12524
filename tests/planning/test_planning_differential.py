"""The engine against the Python model on random sessions.

Each case plays one session on the same scripted spins in the engine and in
the model and compares the answer (or the exception), the number of spins
drawn and, from a random spin on, every call of a replaced find_bet_amount
with the type and value of each argument: the fast engine hands its state
over at that point, so the balance, reference balance and level it carried
are laid open."""
import random
from decimal import Decimal
from fractions import Fraction

import pytest

import Tollgrave
from planning_model import Script, model_namespace, outcome, simulate

CASES_PER_KIND = 400
BASE_UNITS = [0.01, 0.05, 0.07, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.5, 0.7, 1.1, 1.15, 2.5, 0.45, 0.55]


def money(rng, kind, low, high):
    if kind == "int":
        return rng.randint(int(low), int(high))
    value = rng.uniform(low, high)
    digits = rng.choice([0, 1, 2, 2, 3, None])  # None: unrounded, 3: rounded by the session
    return value if digits is None else round(value, digits)


def base_unit(rng, kind):
    if kind == "int":
        return rng.randint(1, 10)
    return rng.choice([rng.choice(BASE_UNITS), round(rng.uniform(0.01, 3), 2), rng.uniform(0.001, 3)])


def plain_case(rng, kinds):
    k = [rng.choice(kinds) for _ in range(4)]
    u = base_unit(rng, k[0])
    unit = float(u)
    initial_balance = money(rng, k[1], 5 * unit, 2000 * unit)
    goal = money(rng, k[2], -unit, 100 * unit) if rng.random() < 0.95 else 0
    max_loss = money(rng, k[3], 0, rng.choice([30, 500, 3000, 10000]) * unit)
    return u, initial_balance, goal, max_loss


def near_2_53(rng):
    # int sessions whose stakes, floor or credits leave the exactly held range
    top = 2**53
    u = rng.choice([1, 3, 2**rng.randint(20, 50) + rng.randint(0, 99)])
    initial_balance = rng.choice([top - rng.randint(1, 10**6), rng.randint(-top // 2, top // 2)])
    max_loss = rng.choice([top - rng.randint(1, 50), rng.randint(0, top), initial_balance])
    goal = rng.choice([rng.randint(1, 1000) * u, top - initial_balance + rng.randint(-5, 5)])
    return u, initial_balance, goal, max_loss


def generic_case(rng):
    # the exact engine: Decimal, Fraction, bool and big ints through the number protocol
    u, initial_balance, goal, max_loss = plain_case(rng, ["int", "float"])
    convert = rng.choice([
        lambda x: Decimal(repr(x)),
        lambda x: Fraction(x),
        lambda x: x + 10**20 if isinstance(x, int) else x,
        lambda x: x,
    ])
    values = [convert(x) if rng.random() < 0.7 else x for x in (u, initial_balance, goal, max_loss)]
    if rng.random() < 0.1:
        values[0] = True
    return tuple(values)


KINDS = {
    "ints": lambda rng: plain_case(rng, ["int"]),
    "floats": lambda rng: plain_case(rng, ["float"]),
    "mixed": lambda rng: plain_case(rng, ["int", "float"]),
    "near 2**53": near_2_53,
    "number protocol": generic_case,
}


def spins_for(rng):
    losing = rng.choice([10 / 37, 10 / 37, 10 / 37, 0.6])  # fair wheels and deep progressions
    return [rng.choice([0, 1, 6, 34, 36]) if rng.random() < losing else rng.randint(7, 33)
            for _ in range(600)]


@pytest.mark.parametrize("kind", KINDS)
def test_engine_plays_as_the_model(monkeypatch, kind):
    monkeypatch.setattr(Tollgrave, "find_bet_amount", Tollgrave.find_bet_amount)
    original_stake = Tollgrave.find_bet_amount
    rng = random.Random(f"planning {kind}")
    for case in range(CASES_PER_KIND):
        args = KINDS[kind](rng)
        spins = spins_for(rng)
        swap_at = rng.choice([None, None, 0, 1, 2, rng.randint(1, 40)])

        Tollgrave.find_bet_amount = original_stake
        engine = Script(spins, Tollgrave, swap_at)
        monkeypatch.setattr(Tollgrave, "Quantara", engine)
        got = outcome(Tollgrave.Tollgrave_Simulator, *args)

        ns = model_namespace()
        model = Script(spins, ns, swap_at)
        ns.Quantara = model
        expected = outcome(simulate, ns, *args)

        assert (got, engine.drawn, engine.log) == (expected, model.drawn, model.log), \
            f"case {case}: args {args!r}, swap at {swap_at}"
