"""The simulated session written out in plain Python, step by step, and the
scripted hosts the planning tests drive the engine with.

The model resolves `find_bet_amount` and `Quantara` on a namespace at every
use, as the module does, so one scripted host can drive both."""
import types


def find_bet_amount(Level, prog, base_unit, mode, balance, initial_balance_1):
    """The stake in "Agressive" mode, the only mode the simulator uses."""
    if Level == 1:
        bet_amount = 9 * base_unit
    elif mode == "Agressive":
        bet_amount = 9 * prog * base_unit * 2 ** (Level - 2)
    else:
        raise AssertionError(f"the simulator does not use mode {mode!r}")
    return round(bet_amount, 2)


def simulate(ns, base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    initial_balance_1 = initial_balance
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    Level = 1
    spun = False
    while (balance >= (initial_balance - max_loss)
           + ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
           and balance < initial_balance + goal):
        if not spun:
            # a base unit of 0 would play forever; refused before the first spin
            if base_unit <= 0:
                raise ValueError(f"base_unit must be greater than 0, got {base_unit!r}")
            spun = True
        result = ns.Quantara.spin_wheel()
        bet_amount = ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
        balance = round(balance - bet_amount, 2)
        if 7 <= result <= 33:
            balance = balance + round(
                12 * ns.find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1) / 9, 2)
            if balance > initial_balance_1:
                Level = 1
                initial_balance_1 = balance
        else:
            Level = Level + 1
    if balance >= initial_balance + goal:
        return "yes"
    return "no"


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
    except Exception as e:  # noqa: BLE001 - any exception is an outcome to compare
        return ("raised", type(e).__name__, str(e))
