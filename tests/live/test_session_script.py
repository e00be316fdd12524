"""Live sessions against a scripted host: each scenario is the exact story of
host calls, pauses and chart calls, ending with the saved record and the report."""
import os
from dataclasses import dataclass

import pytest

import Tollgrave
from live_script import (CASINO, CURRENCY, END, SENDER, TABLE, TO_ADDR, TODAY, VERSION,
                         TableClosed, strict)

SETTINGS = os.path.join("Marrowick_Roulette", "form_data.txt")
BASE = dict(casino=CASINO, table=TABLE, currency=CURRENCY, base_unit=1, initial_balance=100,
            goal=10, max_loss=50, number=[2], to_addr=TO_ADDR, version=VERSION, liveStats=False)
S19 = [1, 2, 3, 4, 5, 6, 7, 8, 9]
ZEROS = [0] * 13


def t(op, *extra):
    return (op, CASINO, TABLE, *extra)


def clicks(streets, times=1):
    out = []
    for street in streets:
        out += [t("click_on_triple", street), ("sleep", 0.1)] * times
    return out


def plan(stake):
    return t("optimize_bet_placement", CURRENCY, 9, stake, VERSION)


def chip(value, balance, initial=100):
    return t("click_at_base_unit", CURRENCY, value, balance, initial, VERSION)


def old_way(stake, per_street, balance, streets=S19, initial=100):
    """An old-way bet of one chip per street."""
    return ([plan(stake), t("find_best_combination", CURRENCY, per_street, VERSION),
             chip(per_street, balance, initial)] + clicks(streets))


def double(pause, initial=100):
    return [t("click_at_double", initial, VERSION), ("sleep", pause)]


START = [("time",), t("is_light")]
HISTORY = [t("can_I_bet")] + [t("result_check", i) for i in range(1, 14)]
RUNNING_ROUND = [t("bet_time_closed"), t("can_I_bet"), t("result_check", 1)]
STARTUP = HISTORY + RUNNING_ROUND
CHECK = [t("max_bets")]
SETTLE = [t("bet_time_closed"), t("can_I_bet"), t("result_check", 1)]


def bet_pass(bet, chart=()):
    return CHECK + [t("can_I_bet")] + list(chart) + bet + SETTLE + [("sleep", 1)]


def report(result, spins, balances, base_unit=1, initial=100, goal=10):
    balance = balances[-1]
    return [("time",), ("format_time", 4321), ("save_balance", spins), ("save_balance", balances),
            ("save_data", [TODAY, CASINO, "Tollgrave", base_unit, initial, goal, balance, result,
                           "4321s"]),
            ("send_email", CASINO, TABLE, TO_ADDR, result, CURRENCY, base_unit, initial, balance,
             goal, "4321s", "Tollgrave", {"from_addr": SENDER})]


@dataclass
class Scenario:
    name: str
    args: dict
    script: dict
    calls: list
    raises: tuple = None          # (exception type, its args)
    settings: str = None          # settings file content at the start; None: no file
    written_at_read: int = None   # the host writes DOCUMENT just before this read (1-based)
    settings_after: str = None    # file content at the end
    tally_stays: bool = False     # the tally must be the untouched start-up one at the end


READ = ("read_data_from_file", SETTINGS)
DOCUMENT = '{"Tollgrave_progs": "5"}'

S_AFTER_HISTORY = [1, 2, 3, 4, 5, 6, 7, 8, 12]   # selection 2, 12, 1, 3, 4, 5, 6, 7, 8
S_AFTER_27 = [1, 2, 3, 4, 5, 6, 7, 9, 12]        # 9, 2, 12, 1, 3, 4, 5, 6, 7

SCENARIOS = [
    Scenario(
        "settings hand-off, old way with two chips, won",
        dict(number=0, goal=3),
        dict(numbers=ZEROS + [0] + [0, 1],
             combo=lambda per: {0.25: 2, 0.5: 1} if per == 1.0 else {per: 1}),
        [READ] + START + STARTUP
        + bet_pass([plan(9), t("find_best_combination", CURRENCY, 1.0, VERSION), chip(0.25, 100)]
                   + clicks(S19, 2) + [chip(0.5, 100)] + clicks(S19))
        + bet_pass(old_way(36, 4.0, 91))
        + report("Won", [0, 1, 2], [100, 91, 103.0], goal=3),
        settings='{"Tollgrave_progs": " 4 ", "theme": "dark"}', settings_after=""),
    Scenario(
        "empty settings file read again until the host writes",
        dict(number=0, max_loss=40),
        dict(numbers=ZEROS + [0] + [0]),
        [READ, READ, READ] + START + STARTUP + bet_pass(old_way(9, 1.0, 100))
        + report("Lost", [0, 1], [100, 91]),
        settings="", written_at_read=3, settings_after=DOCUMENT),
    Scenario(
        "settings document without a progression",
        dict(number=0),
        dict(),
        [READ],
        raises=(AttributeError, None), settings='{"theme": "dark"}', settings_after=""),
    Scenario(
        "number as a list, settings untouched",
        dict(number=[5], max_loss=40),
        dict(numbers=ZEROS + [0] + [0]),
        START + STARTUP + bet_pass(old_way(9, 1.0, 100)) + report("Lost", [0, 1], [100, 91])),
    Scenario(
        "number neither 0 nor a list",
        dict(number="2,4"),
        dict(),
        [("time",)],
        raises=(TypeError, ('can only concatenate str (not "list") to str',))),
    Scenario(
        "goal met at the start",
        dict(goal=0),
        dict(numbers=ZEROS + [0]),
        START + STARTUP + report("Won", [0], [100], goal=0)),
    Scenario(
        "first stake beyond the loss floor: tied",
        dict(max_loss=5),
        dict(numbers=ZEROS + [0]),
        START + STARTUP + CHECK + report("Tied", [0], [100])),
    Scenario(
        "first stake beyond the loss floor and the table limit",
        dict(max_loss=5),
        dict(numbers=ZEROS + [0], limit=0.5),
        START + STARTUP + CHECK + report("Table Limit", [0], [100])),
    Scenario(
        "first stake beyond the loss floor, balance rounded off the initial one",
        dict(max_loss=5, initial_balance=100.004),
        dict(numbers=ZEROS + [0]),
        START + STARTUP + report("Lost", [0], [100.0], initial=100.004)),
    Scenario(
        "table limit reached in play",
        dict(number=[3], max_loss=50),
        dict(numbers=ZEROS + [0] + [0], limit=2),
        START + STARTUP + bet_pass(old_way(9, 1.0, 100)) + CHECK + CHECK
        + report("Table Limit", [0, 1], [100, 91])),
    Scenario(
        "empty progression doubles; a win below the peak keeps the level; "
        "the street raised at start-up counts at the next re-selection",
        dict(number=[], initial_balance=300, max_loss=300),
        dict(numbers=ZEROS + [34] + [0, 0, 4, 0, 0], limit=8),
        START + STARTUP
        + bet_pass(old_way(9, 1.0, 300, initial=300))
        + bet_pass(old_way(18, 2.0, 291, initial=300))
        + bet_pass(old_way(36, 4.0, 273, initial=300))
        + bet_pass(old_way(36, 4.0, 285.0, S_AFTER_HISTORY, initial=300))
        + bet_pass(old_way(72, 8.0, 249.0, S_AFTER_HISTORY, initial=300))
        + CHECK + CHECK
        + report("Table Limit", [0, 1, 2, 3, 4, 5], [300, 291, 273, 285.0, 249.0, 177.0],
                 initial=300)),
    Scenario(
        "a 0 in the progression: stake 0 for ever, a win pays nothing",
        dict(number=[0]),
        dict(numbers=ZEROS + [0] + [0, 7],
             combo=lambda per: {per: 0} if per == 0 else {per: 1}),
        START + STARTUP + bet_pass(old_way(9, 1.0, 100))
        + bet_pass([plan(0), t("find_best_combination", CURRENCY, 0.0, VERSION), chip(0.0, 91)])
        + CHECK + [t("can_I_bet"), plan(0), t("find_best_combination", CURRENCY, 0.0, VERSION),
                   chip(0.0, 91.0)] + SETTLE,
        raises=(TableClosed, ())),
    Scenario(
        "history 5, 5, 36, 0 then zeros; a 0 keeps the selection, a losing 27 re-ranks",
        dict(number=[], max_loss=63),
        dict(numbers=[5, 5, 36, 0] + [0] * 9 + [0] + [0, 27, 0]),
        START + STARTUP
        + bet_pass(old_way(9, 1.0, 100, S_AFTER_HISTORY))
        + bet_pass(old_way(18, 2.0, 91, S_AFTER_HISTORY))
        + bet_pass(old_way(36, 4.0, 73, S_AFTER_27))
        + report("Lost", [0, 1, 2, 3], [100, 91, 73, 37])),
    Scenario(
        "pre-session wait and live chart, none at the first bet",
        dict(liveStats=True, goal=3),
        dict(light=[True, True, True], numbers=ZEROS + [0] + [0, 1, 2]),
        [("time",), t("is_light"), t("mute"), ("speak_message",), ("sleep", 7), ("speak_message",),
         t("is_light"), t("is_light"), t("is_light"),
         ("LiveGraph", "Live Stats", "Tollgrave", "assets/Spindrel_logo.ico", 100),
         ("update_graph", "Tollgrave", [0], [100], 0), ("keep_alive",)]
        + STARTUP
        + bet_pass(old_way(9, 1.0, 100))
        + bet_pass(old_way(18, 2.0, 91),
                   chart=[("update_graph", "Tollgrave", [0, 1], [100, 91], 18), ("keep_alive",)])
        + bet_pass(old_way(18, 2.0, 97.0),
                   chart=[("update_graph", "Tollgrave", [0, 1, 2], [100, 91, 97.0], 18),
                          ("keep_alive",)])
        + [("update_graph", "Tollgrave", [0, 1, 2, 3], [100, 91, 97.0, 103.0], 0), ("keep_alive",)]
        + report("Won", [0, 1, 2, 3], [100, 91, 97.0, 103.0], goal=3) + [("run",)]),
    Scenario(
        "optimised plans: chip then doubles, doubles only, empty; pauses by level",
        dict(max_loss=70),
        dict(numbers=ZEROS + [0] + [0, 0, 0],
             plan={9: ([0.25, 0], [0, 2]), 18: ([0, 0], [1, 2]), 36: ([], [5])}.get),
        START + STARTUP
        + bet_pass([plan(9), plan(9), chip(0.25, 100)] + clicks(S19) + double(0.21) * 2)
        + bet_pass([plan(18), plan(18)] + double(0.2) * 3)
        + bet_pass([plan(36), plan(36)])
        + report("Lost", [0, 1, 2, 3], [100, 91, 73, 37])),
    Scenario(
        "optimised plan whose doubles are shorter than its bets",
        dict(),
        dict(numbers=ZEROS + [0], plan=lambda stake: ([0.25, 0.5], [1])),
        START + STARTUP + CHECK + [t("can_I_bet"), plan(9), plan(9), chip(0.25, 100)]
        + clicks(S19) + double(0.21) + [chip(0.5, 100)] + clicks(S19),
        raises=(IndexError, ("list index out of range",))),
    Scenario(
        "old-way plan with a chip count that is not an int",
        dict(),
        dict(numbers=ZEROS + [0], combo=lambda per: {per: 1.5}),
        START + STARTUP + CHECK
        + [t("can_I_bet"), plan(9), t("find_best_combination", CURRENCY, 1.0, VERSION),
           chip(1.0, 100)],
        raises=(TypeError, ("'float' object cannot be interpreted as an integer",))),
    Scenario(
        "mend: a session started while betting is closed bets on streets 1 to 9",
        dict(goal=5),
        dict(can_bet=[False, False, False], numbers=[0, 1]),
        START + [t("can_I_bet"), t("bet_time_closed"), t("can_I_bet")]
        + CHECK + [t("can_I_bet")] + SETTLE + [("sleep", 1)]
        + bet_pass(old_way(18, 2.0, 100))
        + report("Won", [1, 2], [100, 106.0], goal=5)),
    Scenario(
        "mend: stopped by the loss floor is lost even where floats disagree",
        dict(number=[], base_unit=0.3, max_loss=40.5),
        dict(numbers=ZEROS + [0] + [0, 0, 0]),
        START + STARTUP
        + bet_pass(old_way(2.7, 0.3, 100)) + bet_pass(old_way(5.4, 0.6, 97.3))
        + bet_pass(old_way(10.8, 1.2, 91.9))
        + report("Lost", [0, 1, 2, 3], [100, 97.3, 91.9, 81.1], base_unit=0.3)),
    Scenario(
        "a history number off the table's streets",
        dict(),
        dict(numbers=[37]),
        START + [t("can_I_bet"), t("result_check", 1)],
        raises=(KeyError, (13,)), tally_stays=True),
    Scenario(
        "mend: the running round's number off the table's streets",
        dict(),
        dict(numbers=ZEROS + [37]),
        START + STARTUP,
        raises=(KeyError, (13,)), tally_stays=True),
    Scenario(
        "mend: a settled number off the table's streets",
        dict(),
        dict(numbers=ZEROS + [0] + [-3]),
        START + STARTUP + CHECK + [t("can_I_bet")] + old_way(9, 1.0, 100) + SETTLE,
        raises=(KeyError, (-1,)), tally_stays=True),
]


@pytest.mark.parametrize("sc", SCENARIOS, ids=[sc.name for sc in SCENARIOS])
def test_session(sc, scripted_host, monkeypatch, tmp_path):
    host = scripted_host(**sc.script)
    settings = tmp_path / SETTINGS
    if sc.settings is not None:
        settings.parent.mkdir()
        settings.write_text(sc.settings)

    # Spies only where a scenario needs them, so the others run the module's own routines.
    if sc.settings is not None:
        real_reader = Tollgrave.read_data_from_file
        reads = []

        def reader(path):
            reads.append(path)
            host.log.append(("read_data_from_file", os.path.relpath(path, tmp_path)))
            if len(reads) == sc.written_at_read:
                settings.write_text(DOCUMENT)
            return real_reader(path)

        monkeypatch.setattr(Tollgrave, "read_data_from_file", reader)

    tallies = []
    if sc.tally_stays:
        real_ranking = Tollgrave.top_nine_streets

        def ranking(tally):
            tallies.append((tally, dict(tally)))
            return real_ranking(tally)

        monkeypatch.setattr(Tollgrave, "top_nine_streets", ranking)

    args = {**BASE, **sc.args}
    given_number = list(args["number"]) if isinstance(args["number"], list) else None
    if sc.raises:
        exc_type, exc_args = sc.raises
        with pytest.raises(exc_type) as caught:
            Tollgrave.Tollgrave_Strategy(**args)
        if exc_args is not None:
            assert caught.value.args == exc_args
    else:
        assert Tollgrave.Tollgrave_Strategy(**args) is None

    assert strict(host.log) == strict(sc.calls)
    if sc.settings is None:
        assert not settings.parent.exists()
    else:
        assert settings.read_text() == sc.settings_after
    if given_number is not None:
        assert args["number"] == given_number
    if sc.tally_stays:
        tally, at_last_ranking = tallies[-1]
        assert tally == at_last_ranking
        assert list(tally) == list(range(1, 13))


def test_names_are_looked_up_at_each_use(scripted_host, monkeypatch):
    """The host swaps the clock and the street ranking while the first round spins."""
    host = scripted_host(numbers=ZEROS + [0] + [1, 34])
    log = host.log

    class LaterClock:
        def time(self):
            log.append(("later time",))
            return END

        def sleep(self, seconds):
            log.append(("later sleep", seconds))

    spins_closed = host.bet_time_closed
    closings = []

    def bet_time_closed(casino, table):
        closings.append(casino)
        if len(closings) == 2:
            monkeypatch.setattr(Tollgrave, "time", LaterClock())
            monkeypatch.setattr(Tollgrave, "top_nine_streets", lambda tally: [12, 10, 11])
        return spins_closed(casino, table)

    host.bet_time_closed = bet_time_closed
    Tollgrave.Tollgrave_Strategy(**{**BASE, "goal": 6})

    later_clicks = []
    for street in (10, 11, 12):
        later_clicks += [t("click_on_triple", street), ("later sleep", 0.1)]
    expected = (START + STARTUP + CHECK + [t("can_I_bet")] + old_way(9, 1.0, 100) + SETTLE
                + [("later sleep", 1)] + CHECK + [t("can_I_bet"), plan(9),
                   t("find_best_combination", CURRENCY, 1.0, VERSION), chip(1.0, 103.0)]
                + later_clicks + SETTLE + [("later sleep", 1)]
                + [("later time",)] + report("Won", [0, 1, 2], [100, 103.0, 106.0], goal=6)[1:])
    assert strict(log) == strict(expected)


class ReadTwice:
    """A plan sequence whose items change between reads: index -> the answers of its reads, in
    order (the last one repeats). Every read is logged."""

    def __init__(self, log, tag, answers):
        self.log, self.tag, self.answers = log, tag, {j: list(a) for j, a in answers.items()}

    def __len__(self):
        return len(self.answers)

    def __getitem__(self, j):
        self.log.append((self.tag, j))
        queue = self.answers[j]
        return queue.pop(0) if len(queue) > 1 else queue[0]


def test_optimised_plan_items_are_read_where_the_steps_name_them(scripted_host):
    """`if bets[j] != 0: click_at_base_unit(..., bets[j], ...)` and `if doubles[j] != 0: for _ in
    range(doubles[j])`: each test and each use subscripts the plan anew."""
    host = scripted_host(numbers=ZEROS + [0] + [1])
    log = host.log
    host.plan = lambda stake: (ReadTwice(log, "bets", {0: [0.5, 1.0], 1: [0]}),
                               ReadTwice(log, "doubles", {0: [1, 2], 1: [0]}))
    Tollgrave.Tollgrave_Strategy(**{**BASE, "goal": 3})

    bet = ([plan(9), plan(9), ("bets", 0), ("bets", 0), chip(1.0, 100)] + clicks(S19)
           + [("doubles", 0), ("doubles", 0)] + double(0.21) * 2 + [("bets", 1), ("doubles", 1)])
    expected = START + STARTUP + bet_pass(bet) + report("Won", [0, 1], [100, 103.0], goal=3)
    assert strict(log) == strict(expected)


def test_stop_iteration_from_a_progression_level_is_not_an_end_of_levels(scripted_host):
    """The levels reach math.prod through a generator: a StopIteration raised while one is read
    becomes the generator's RuntimeError, not a product over fewer levels."""
    class Unreadable:
        def __getitem__(self, level):
            raise StopIteration(level)

    class Levels(list):
        def __add__(self, twos):
            return Unreadable()

    scripted_host(numbers=ZEROS + [0] + [0, 0])
    with pytest.raises(RuntimeError, match="^generator raised StopIteration$") as caught:
        Tollgrave.Tollgrave_Strategy(**{**BASE, "number": Levels([2])})
    assert type(caught.value.__cause__) is StopIteration and caught.value.__cause__.args == (0,)
