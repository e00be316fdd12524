"""Calls one module function with hostile arguments, many times, in this process.

Run as `python fuzz_driver.py NAME EXAMPLES SEED`; prints one JSON summary line.
A crash of the interpreter shows as a missing summary and a signal exit status.
"""
import collections
import json
import os
import sys
import tempfile
import types
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent), str(HERE.parent / "odds")]

work = Path(tempfile.mkdtemp(prefix="tollgrave-fuzz-"))
os.chdir(work)
os.environ["APPDATA"] = str(work / "appdata")
sys._MEIPASS = str(work / "ui")  # the installer edits files here, never the project's

from hypothesis import HealthCheck, given, seed, settings, strategies as st  # noqa: E402

import Tollgrave  # noqa: E402
import hostile as H  # noqa: E402
import models as reference  # noqa: E402
import odds_model  # noqa: E402
import tollgrave_odds  # noqa: E402

NAME, EXAMPLES, SEED = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

# File paths are never ints: an int is a file descriptor, and closing the
# driver's own stdout is not the fault being looked for.
paths = st.one_of(st.text(max_size=10), st.sampled_from(["form_data.txt", "index.html", "", "\0", "."]),
                  H.hostile.filter(lambda v: not isinstance(v, int)))

outcomes = collections.Counter()


class Budget(Exception):
    """A fake host stops a session that would otherwise go on for ever."""


class Refused(Exception):
    """Stands for the process exit after the refusal box."""


def host_module(answers, budget=300):
    """A host whose every operation answers from `answers` in turn, and stops after `budget` calls."""
    calls = [0]

    class Host(types.ModuleType):
        def __getattr__(self, name):
            if name.startswith("__"):
                raise AttributeError(name)

            def operation(*args, **kwargs):
                calls[0] += 1
                if calls[0] > budget:
                    raise Budget(name)
                return answers[calls[0] % len(answers)]
            return operation

    return Host("FakeHost")


def isolate_session(answers):
    """Hands the live session fakes for everything outside the process."""
    host = host_module(answers)
    Tollgrave.Spindrel = host
    Tollgrave.Veltrace = host_module(answers)
    Tollgrave.time = types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None)
    Tollgrave.tk = types.SimpleNamespace(Tk=lambda: host_module([None]))
    Tollgrave.messagebox = types.SimpleNamespace(showerror=lambda *a, **k: None)
    fake_os = types.ModuleType("os")
    fake_os.__dict__.update(vars(os))
    fake_os._exit = lambda status: (_ for _ in ()).throw(Refused(status))
    Tollgrave.os = fake_os


def outcome(call):
    try:
        value = call()
    except Exception as e:  # anything else (SystemExit, KeyboardInterrupt) is a finding
        return ("raised", type(e))
    return ("returned", value)


def same(a, b):
    if a[0] != b[0]:
        return False
    if a[0] == "raised":
        return a[1] is b[1]
    return type(a[1]) is type(b[1]) and repr(a[1]) == repr(b[1])


def check(fn, ref, args):
    got = outcome(lambda: fn(*args))
    outcomes[got[0] if got[0] == "returned" else got[1].__name__] += 1
    if ref is not None:
        want = outcome(lambda: ref(*args))
        assert same(got, want), f"{NAME}{args!r}: got {got!r}, want {want!r}"


def arguments(n, path_positions=()):
    return st.tuples(*[paths if i in path_positions else H.hostile for i in range(n)])


def run(strategy, body):
    @seed(SEED)
    @settings(max_examples=EXAMPLES, deadline=None, database=None, derandomize=False,
              suppress_health_check=list(HealthCheck))
    @given(strategy)
    def prop(args):
        body(args)
    prop()


def small(name, strategy):
    fn, ref = getattr(Tollgrave, name), getattr(reference, name)
    run(strategy, lambda args: check(fn, ref, args))


def settings_file(content):
    path = work / "form_data.txt"
    path.write_bytes(content)
    return str(path)


SMALL = {
    "read_data_from_file": st.tuples(st.one_of(
        paths,
        st.binary(max_size=40).map(settings_file),
        st.one_of(H.progression_text, st.just('{"Tollgrave_progs": "2,4"}'), st.just("[1, 2.5, null]"))
        .map(lambda t: settings_file(t.encode()))),
    ),
    "process_data": st.tuples(st.one_of(
        H.hostile,
        st.fixed_dictionaries({"Tollgrave_progs": st.one_of(H.progression_text, H.hostile)}),
    )),
    "top_nine_streets": st.tuples(st.one_of(
        H.hostile,
        st.dictionaries(st.one_of(st.integers(0, 13), st.floats(), st.text(max_size=3), st.none(),
                                  st.sampled_from([H.IntSub(4), True, H.RaisingEq()])),
                        st.one_of(st.integers(0, 20), H.numbers),
                        max_size=13),
    )),
    "get_flat_numbers_from_streets": st.tuples(st.one_of(H.hostile, st.lists(H.numbers, max_size=9))),
    # A Level in the billions makes 2 ** (Level - 2) a number of gigabytes, in Python as here.
    "find_bet_amount": st.tuples(
        st.one_of(st.integers(-3, 40), st.sampled_from([1.0, 2.0, 1.5]),
                  H.hostile.filter(lambda v: not isinstance(v, int) or abs(v) < 5000)),
        st.one_of(H.numbers, H.hostile), st.one_of(H.numbers, H.hostile),
        st.one_of(H.modes, H.hostile), H.numbers, H.numbers),
}


def session(args_and_answers):
    args, answers = args_and_answers
    isolate_session(answers)
    (work / "appdata").mkdir(exist_ok=True)
    check(Tollgrave.Tollgrave_Strategy, None, args)


def planning(name, n):
    def body(args_and_spins):
        args, spins = args_and_spins
        it = iter(spins * 50)
        Tollgrave.Quantara = types.SimpleNamespace(spin_wheel=lambda: next(it))
        candidates = [s for s in spins if not isinstance(s, int) or 0 < s < 5] or spins
        Tollgrave.Spindrel = types.SimpleNamespace(get_base_units=lambda *a: candidates)
        check(getattr(Tollgrave, name), None, args)
    money = st.one_of(H.numbers, H.numbers, H.hostile)
    args = st.tuples(*[money] * n) if n == 4 else st.tuples(H.hostile, H.hostile, H.hostile, money, money, money)
    spins = st.lists(st.one_of(st.integers(0, 36), st.integers(0, 36), H.numbers, H.hostile), min_size=1, max_size=6)
    run(st.tuples(args, spins), body)


def page_file(content):
    path = work / "page.html"
    path.write_bytes(content)
    return str(path)


def installer(name, n):
    import Add_strategy_Tollgrave as A
    lines = st.lists(st.sampled_from(["<div a>", "</div>", "{", "}", "a", "x}", "\r", ""]), max_size=8)
    pages = st.one_of(paths, st.binary(max_size=60).map(page_file),
                      lines.map(lambda ls: page_file("\n".join(ls).encode())))
    texts = st.one_of(st.sampled_from(["a", "<div", "{", "", "\n"]), H.hostile)
    run(st.tuples(pages, *[texts] * (n - 1)),
        lambda args: check(getattr(A, name), None, args))


def odds(name, n):
    """Hostile arguments; where a small chain of plain numbers is solved, the Fraction model agrees."""
    import math
    fn, ref = getattr(tollgrave_odds, name), getattr(odds_model, name)
    plain_money = st.one_of(st.integers(-5, 200), st.floats(-50, 300).map(lambda x: round(x, 2)))
    money = st.one_of(plain_money, plain_money, plain_money, H.numbers, H.hostile)
    plain_units = st.sampled_from([0.1, 0.25, 0.5, 1, 2, 5, 0.001, 1e-310])
    units = st.one_of(plain_units, plain_units, H.numbers, H.hostile)
    progression = st.one_of(st.lists(st.integers(1, 4), max_size=4), st.lists(st.integers(-1, 4), max_size=4),
                            st.lists(st.one_of(st.integers(1, 3), H.hostile), max_size=3), H.hostile)
    args = (st.tuples(units, money, money, money) if n == 4
            else st.tuples(units, money, money, money, progression, money))

    def plain(v):
        return type(v) in (int, float) or (type(v) is list and all(type(m) is int for m in v))

    compared = [0]

    def body(args):
        got = outcome(lambda: fn(*args, max_states=3000))
        outcomes[got[0] if got[0] == "returned" else got[1].__name__] += 1
        if got[0] == "raised":
            assert got[1] in (ValueError, TypeError, H.Boom, tollgrave_odds.StateLimitError), f"{name}{args!r}: {got!r}"
        elif got[1].states <= 150 and all(map(plain, args)):
            compared[0] += 1
            want = ref(*args)
            assert got[1].states == want["states"], (args, got, want)
            for key, value in want.items():
                if key not in ("states", "final_balances"):
                    assert math.isclose(getattr(got[1], key), value, rel_tol=1e-12, abs_tol=1e-12), (args, key)
    run(args, body)
    assert compared[0] >= EXAMPLES // 60, f"only {compared[0]} results compared with the model"


def odds_extras(name):
    """The ceiling, and session_odds' keywords (drop_below, start): hostile values return or raise
    ValueError, TypeError or the hostile object's own error, never crash."""
    plain = st.one_of(st.integers(-5, 200), st.floats(-50, 300).map(lambda x: round(x, 2)))
    money = st.one_of(plain, plain, H.numbers, H.hostile)

    def settle(call):
        got = outcome(call)
        outcomes[got[0] if got[0] == "returned" else got[1].__name__] += 1
        if got[0] == "raised":
            assert got[1] in (ValueError, TypeError, H.Boom, tollgrave_odds.StateLimitError), f"{name}: {got!r}"

    if name == "ceiling_odds":
        run(st.tuples(money, money, money, money),
            lambda args: settle(lambda: tollgrave_odds.ceiling_odds(*args, max_states=20_000)))
        return
    start = st.one_of(st.tuples(money, money, st.one_of(st.integers(-3, 8), H.hostile)),
                      st.lists(money, max_size=4).map(tuple), H.hostile, st.none())
    drop = st.one_of(st.floats(-1, 2), H.numbers, H.hostile)
    run(st.tuples(start, drop),
        lambda kw: settle(lambda: tollgrave_odds.session_odds(
            1, 100, 20, 50, [2, 3], 1000, max_states=3000, start=kw[0], drop_below=kw[1])))


if NAME in SMALL:
    small(NAME, SMALL[NAME])
elif NAME in ("ceiling_odds", "session_odds_keywords"):
    odds_extras(NAME)
elif NAME == "simulator_odds":
    odds(NAME, 4)
elif NAME == "session_odds":
    odds(NAME, 6)
elif NAME == "Tollgrave_Strategy":
    money = st.one_of(H.numbers, H.hostile)
    strategy_args = st.tuples(
        st.one_of(st.sampled_from(["Evolution", "Stake_us", H.StrSub("Stake_us")]), H.hostile),
        H.hostile, H.hostile, money, money, money, money,
        st.one_of(st.just(0), st.lists(st.integers(-3, 5), max_size=4), H.hostile),
        H.hostile, H.hostile, st.one_of(st.booleans(), H.hostile))
    host_answers = st.lists(st.one_of(
        st.booleans(), st.integers(0, 36), st.just([1, 5, 1000]), st.just("Old way"),
        st.just(([1, 0], [0, 2])), st.just({1: 2}), H.hostile), min_size=1, max_size=8)
    run(st.tuples(strategy_args, host_answers), session)
elif NAME in ("Tollgrave_Simulator", "Tollgrave_Percentage"):
    planning(NAME, 4)
elif NAME == "Tollgrave_Optimal_Base_Unit":
    planning(NAME, 6)
elif NAME.startswith("add_code_after"):
    installer(NAME, 3)
elif NAME.startswith("delete_blocks"):
    installer(NAME, 2)
else:
    raise SystemExit(f"unknown function {NAME}")

print(json.dumps({"function": NAME, "calls": sum(outcomes.values()), "outcomes": dict(outcomes)}))
