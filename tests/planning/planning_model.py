"""The scripted hosts the planning tests drive the engine and the plain-Python model with."""
import types

from models import find_bet_amount, simulate  # noqa: F401 (re-exported for the planning tests)


def model_namespace():
    return types.SimpleNamespace(find_bet_amount=find_bet_amount, Quantara=None)


class Script:
    """A scripted wheel: hands out `spins` in order and counts the draws.

    At draw number `swap_at` (1-based; 0: at once) it rebinds
    `find_bet_amount` in `ns` (the engine module or a model namespace) to
    `logging_stake`, which records every call with the type and value of each
    argument."""

    def __init__(self, spins, ns=None, swap_at=None):
        self.spins = list(spins)
        self.drawn = 0
        self.ns = ns
        self.swap_at = swap_at
        self.log = []
        if swap_at == 0:
            ns.find_bet_amount = self.logging_stake

    def spin_wheel(self):
        self.drawn += 1
        if self.drawn == self.swap_at:
            self.ns.find_bet_amount = self.logging_stake
        return self.spins[self.drawn - 1]

    def logging_stake(self, *args):
        self.log.append(tuple((type(a).__name__, repr(a)) for a in args))
        return find_bet_amount(*args)


def outcome(fn, *args):
    """fn(*args) as a comparable value: its result, or the type and text of what it raised."""
    try:
        return ("returned", fn(*args))
    except Exception as e:  # any exception is an outcome to compare
        return ("raised", type(e).__name__, str(e))
