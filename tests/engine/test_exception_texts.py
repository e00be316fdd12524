"""The errors the engine raises, checked against the interpreter running the same Python: each case
raises once in plain Python code (the models of tests/models.py or the expression itself) and once
in the engine, and both must give the same exception type, text and arguments. Most of these texts
are written by the engine itself (unpacking, unbound locals, NameError, max() of nothing, argument
binding); a few come from the interpreter through the engine's calls and guard its fast paths."""
import _sre
import builtins
import contextlib
import math
import os
import re
import types

import pytest

import models
import Tollgrave

real_max = builtins.max


def items_of(*pairs):
    """A tally whose items() gives `pairs` as they are."""
    return types.SimpleNamespace(items=lambda: list(pairs))


class NotIterable:
    """Subscriptable for the sort key, but refuses iteration itself."""
    __iter__ = None

    def __getitem__(self, i):
        return 0


class Unreadable:
    """A progression whose levels cannot be read: the generator over them meets StopIteration."""
    def __add__(self, twos):
        return self

    def __getitem__(self, level):
        raise StopIteration(level)


class Table:
    """Enough of Spindrel for a live session that fails before it bets: can_I_bet answers from
    a queue, every round is decided, every result is `result`."""
    def __init__(self, can_bet, result=0, limits=(0.1, 5, 100)):
        self.can_bet, self.result, self.limits = list(can_bet), result, limits

    def is_light(self, casino, table):
        return False

    def can_I_bet(self, casino, table):
        return self.can_bet.pop(0)

    def bet_time_closed(self, casino, table):
        return True

    def result_check(self, casino, table, i):
        return self.result

    def max_bets(self, casino, table):
        return self.limits


class TurnsTrue:
    """False at the first truth test, true from then on."""
    def __init__(self):
        self.asked = 0

    def __bool__(self):
        self.asked += 1
        return self.asked > 1


def session(table, number=None, goal=10, liveStats=False):
    Tollgrave.Spindrel = table  # the test puts the host's Spindrel back
    return Tollgrave.Tollgrave_Strategy("Casino", "Table 7", "EUR", 1, 100, goal, 50,
                                        [2] if number is None else number, "me@example.org", "v4", liveStats)


# observe_start asks can_I_bet twice; the betting loop once before the bet, once after the close
NO_BET_THEN_SETTLE = [False, False, False, True]


def chart_left_unbound(shown):
    if shown:
        chart = object()
    return chart  # unbound when not shown, as the session's is


@contextlib.contextmanager
def suppressing_open():
    """open() whose with-block swallows the error of its body, so the block's local stays unbound."""
    saved = builtins.open
    builtins.open = lambda *args: contextlib.suppress(Exception)
    try:
        yield
    finally:
        builtins.open = saved


def read_with_suppressing_open(read, path):
    with suppressing_open():
        return read(path)


def model_wheel(*spins):
    return types.SimpleNamespace(find_bet_amount=models.find_bet_amount,
                                 Quantara=types.SimpleNamespace(spin_wheel=iter(spins).__next__))


SIMULATOR_AS_SENDFILE = {"sendfile": "Tollgrave_Simulator", "out_fd": "base_unit",
                         "in_fd": "initial_balance", "offset": "goal", "count": "max_loss"}
SEARCH_AS_COMPILE = {"compile": "Tollgrave_Optimal_Base_Unit", "indexgroup": "max_loss"}


def case(python, engine, id, *, setup=None, rename=None, text=None):
    """One row: `python` and `engine` raise; `setup(monkeypatch, delattr_in_place)` prepares the
    module for both; `rename` maps a built-in's names in the Python text to the engine's (argument
    binding is compared with 3.12 built-ins whose parameters are of the same kinds); `text` is the
    engine's own documented text where it keeps one of its own (the type is still Python's)."""
    return pytest.param(python, engine, setup, rename or {}, text, id=id)


def without(name):
    return lambda mp, remove: remove(Tollgrave, name)


def no_candidates(mp, remove):
    mp.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(get_base_units=lambda *a: []))


def with_a_max_that_returns(call):
    """call() while the built-in max answers 0.0 for anything (only around the call: the test
    machinery itself needs the real max)."""
    builtins.max = lambda *a, **k: 0.0
    try:
        return call()
    finally:
        builtins.max = real_max


def wheel_of_none(mp, remove):
    mp.setattr(Tollgrave, "Quantara", types.SimpleNamespace(spin_wheel=lambda: None))


SETTINGS = models.__file__  # any file that is not empty: its text is never read here
SEARCH = ("c", "t", "u", 100, 10, 50)

CASES = [
    # a, b = value
    case(lambda: models.top_nine_streets(items_of((1, 1, 9))),
         lambda: Tollgrave.top_nine_streets(items_of((1, 1, 9))), "unpack-tuple-of-three"),
    case(lambda: models.top_nine_streets(items_of([1, 1, 9])),
         lambda: Tollgrave.top_nine_streets(items_of([1, 1, 9])), "unpack-list-of-three"),
    case(lambda: models.top_nine_streets(items_of({1: 0, 2: 0, 3: 0})),
         lambda: Tollgrave.top_nine_streets(items_of({1: 0, 2: 0, 3: 0})), "unpack-dict-of-three"),
    case(lambda: models.top_nine_streets(items_of("abc")),
         lambda: Tollgrave.top_nine_streets(items_of("abc")), "unpack-str-of-three"),
    case(lambda: models.top_nine_streets(items_of({1: 5})),
         lambda: Tollgrave.top_nine_streets(items_of({1: 5})), "unpack-one-value"),
    case(lambda: models.top_nine_streets(items_of(list)),
         lambda: Tollgrave.top_nine_streets(items_of(list)), "unpack-non-iterable"),
    case(lambda: models.top_nine_streets(items_of(NotIterable())),
         lambda: Tollgrave.top_nine_streets(items_of(NotIterable())), "unpack-iteration-refused"),
    # locals read before they are bound
    # find_bet_amount's unknown mode keeps the strategy's documented wording
    case(lambda: models.find_bet_amount(2, 3, 1, "Other", 100, 100),
         lambda: Tollgrave.find_bet_amount(2, 3, 1, "Other", 100, 100), "unbound-bet_amount",
         text="local variable 'bet_amount' referenced before assignment"),
    case(lambda: read_with_suppressing_open(models.read_data_from_file, SETTINGS),
         lambda: read_with_suppressing_open(Tollgrave.read_data_from_file, SETTINGS), "unbound-data"),
    case(lambda: chart_left_unbound(False),
         lambda: session(Table([False, False]), goal=0, liveStats=TurnsTrue()), "unbound-chart"),
    # a generator's body raising StopIteration
    case(lambda: math.prod(Unreadable()[i] for i in range(0, -1, -1)),
         lambda: session(Table(NO_BET_THEN_SETTLE), number=Unreadable()), "generator-stop"),
    # names
    case(lambda: eval("Spindrel.get_base_units", {}),
         lambda: Tollgrave.Tollgrave_Optimal_Base_Unit(*SEARCH), "name-error", setup=without("Spindrel")),
    # max() of no estimates, with the built-in max and with one that does not raise
    case(lambda: real_max([]), lambda: Tollgrave.Tollgrave_Optimal_Base_Unit(*SEARCH), "max-of-nothing",
         setup=no_candidates),
    case(lambda: real_max([]), lambda: with_a_max_that_returns(lambda: Tollgrave.Tollgrave_Optimal_Base_Unit(*SEARCH)),
         "max-of-nothing-replaced-max", setup=no_candidates),
    # the interpreter's own errors, reached through the engine's arithmetic and look-ups
    case(lambda: models.simulate(model_wheel(), 1, "100", 10, 50),
         lambda: Tollgrave.Tollgrave_Simulator(1, "100", 10, 50), "round-of-str"),
    case(lambda: models.find_bet_amount(2, "3", 1, "Agressive", 0, 0),
         lambda: Tollgrave.find_bet_amount(2, "3", 1, "Agressive", 0, 0), "stake-of-str"),
    case(lambda: models.simulate(model_wheel(None), 1, 100, 10, 50),
         lambda: Tollgrave.Tollgrave_Simulator(1, 100, 10, 50), "win-test-of-none", setup=wheel_of_none),
    case(lambda: dict.fromkeys(range(1, 13), 0)[(37 - 1) // 3 + 1],
         lambda: session(Table(NO_BET_THEN_SETTLE, result=37)), "tally-key-error"),
    case(lambda: (0.1, 5)[2], lambda: session(Table([False, False], limits=(0.1, 5))),
         "table-limit-index-error"),
    # argument binding, against built-ins with the same kinds of parameters
    case(lambda: os.sendfile(1, 2, 3), lambda: Tollgrave.Tollgrave_Simulator(1, 2, 3),
         "missing-argument", rename=SIMULATOR_AS_SENDFILE),
    case(lambda: os.sendfile(1, 2, 3, cout=4), lambda: Tollgrave.Tollgrave_Simulator(1, 2, 3, maxloss=4),
         "misspelt-keyword", rename=SIMULATOR_AS_SENDFILE),
    case(lambda: os.sendfile(1, 2, 3, 4, 5), lambda: Tollgrave.Tollgrave_Simulator(1, 2, 3, 4, 5),
         "too-many-positional", rename=SIMULATOR_AS_SENDFILE),
    case(lambda: os.sendfile(out_fd=1, in_fd=2, offset=3, count=4, extra=5),
         lambda: Tollgrave.Tollgrave_Simulator(base_unit=1, initial_balance=2, goal=3, max_loss=4, extra=5),
         "too-many-keywords", rename=SIMULATOR_AS_SENDFILE),
    case(lambda: os.sendfile(1, 2, **{3: 4}), lambda: Tollgrave.Tollgrave_Simulator(1, 2, **{3: 4}),
         "keyword-not-a-string", rename=SIMULATOR_AS_SENDFILE),
    case(lambda: _sre.compile(1, 2, 3, 4, 5), lambda: Tollgrave.Tollgrave_Optimal_Base_Unit(1, 2, 3, 4, 5),
         "missing-sixth", rename=SEARCH_AS_COMPILE),
    case(lambda: _sre.compile(1, 2, 3, 4, 5, 6, 7),
         lambda: Tollgrave.Tollgrave_Optimal_Base_Unit(1, 2, 3, 4, 5, 6, 7), "seven-of-six",
         rename=SEARCH_AS_COMPILE),
]


def raised(thunk):
    with pytest.raises(Exception) as info:
        thunk()
    return info.value


def renamed(text, names):
    for old, new in names.items():
        text = re.sub(rf"\b{old}\b", new, text)
    return text


@pytest.mark.parametrize("python, engine, setup, rename, text", CASES)
def test_engine_raises_what_python_raises(python, engine, setup, rename, text, monkeypatch,
                                          delattr_in_place, capsys):
    monkeypatch.setattr(Tollgrave, "Spindrel", Tollgrave.Spindrel)
    monkeypatch.setattr(Tollgrave, "Quantara", Tollgrave.Quantara)
    monkeypatch.setattr(Tollgrave, "time", types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None))
    if setup:
        setup(monkeypatch, delattr_in_place)

    expected = raised(python)
    got = raised(engine)
    assert type(got) is type(expected)
    if text is not None:
        assert got.args == (text,)
        return
    assert str(got) == renamed(str(expected), rename)
    assert got.args == tuple(renamed(a, rename) if isinstance(a, str) else a for a in expected.args)
    assert type(got.__cause__) is type(expected.__cause__)
