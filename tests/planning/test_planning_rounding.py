"""round(x, 2) in the engine, bit for bit against the built-in round, on
random doubles from a fixed seed: wide magnitudes of both signs, decimal
halves (k / 200), exact binary halves of x * 100 (odd / 8), their
neighbouring doubles, raw bit patterns and the edges of the fast method."""
import math
import random
import struct
import types

import pytest

import Tollgrave

VALUES_PER_SOURCE = 200_000


def doubles(rng, n, finite_below=math.inf):
    edges = [2.0**50 / 100, 2.0**51 / 100, 2.0**52, 2.0**53, 1e15, 1e16]
    produced = 0
    while produced < n:
        kind = produced % 6
        if kind == 0:
            x = rng.uniform(-1, 1) * 10 ** rng.uniform(-6, 17)
        elif kind == 1:
            x = rng.randint(-10**13, 10**13) / 200
        elif kind == 2:
            x = rng.choice([-1, 1]) * (2 * rng.randint(0, 2**45) + 1) / 8
        elif kind == 3:
            x = rng.randint(-10**12, 10**12) / 200
            for _ in range(rng.randint(1, 3)):
                x = math.nextafter(x, rng.choice([math.inf, -math.inf]))
        elif kind == 4:
            x = struct.unpack("<d", rng.getrandbits(64).to_bytes(8, "little"))[0]
        else:
            x = rng.choice(edges) * rng.choice([-1, 1])
            for _ in range(rng.randint(0, 40)):
                x = math.nextafter(x, rng.choice([math.inf, -math.inf]))
        if not abs(x) < finite_below:
            continue
        produced += 1
        yield x


class Rounded(Exception):
    pass


def rounded_by_session_setup(x):
    """round(x, 2) as the fast session engine computes it in its setup.

    With initial_balance x, a session plays its first spin; the wheel then
    replaces find_bet_amount, whose next call reveals the reference balance
    round(x, 2) and the balance round(round(x, 2), 2)."""
    def stake(Level, prog, base_unit, mode, balance, reference):
        raise Rounded(reference, balance)

    def spin_wheel():
        Tollgrave.find_bet_amount = stake
        return 0

    Tollgrave.Quantara.spin_wheel = spin_wheel
    try:
        Tollgrave.Tollgrave_Simulator(1, x, 1e300, 1e300)
    except Rounded as r:
        reference, balance = r.args
        assert repr(balance) == repr(reference)
        return reference
    raise AssertionError(f"no spin played for {x!r}")


@pytest.fixture
def wheel(monkeypatch):
    monkeypatch.setattr(Tollgrave, "Quantara", types.SimpleNamespace())
    monkeypatch.setattr(Tollgrave, "find_bet_amount", Tollgrave.find_bet_amount)
    return Tollgrave.find_bet_amount


def test_session_rounding_matches_round(wheel):
    rng = random.Random("round2 session")
    for x in doubles(rng, VALUES_PER_SOURCE, finite_below=1e250):
        Tollgrave.find_bet_amount = wheel
        got = rounded_by_session_setup(x)
        assert repr(got) == repr(round(x, 2)), repr(x)


def test_stake_rounding_matches_round():
    # find_bet_amount at level 2 with prog 1/9 returns round(1.0 * x * 2 ** 0, 2), that is round(x, 2)
    prog = 1 / 9
    assert 9 * prog == 1.0
    rng = random.Random("round2 stake")
    stake = Tollgrave.find_bet_amount
    for x in doubles(rng, VALUES_PER_SOURCE):
        assert repr(stake(2, prog, x, "Agressive", 0, 0)) == repr(round(x, 2)), repr(x)
