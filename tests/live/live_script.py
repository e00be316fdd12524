"""A scripted host for live sessions: `Spindrel`, the clock, the chart and the
date stand-ins answer from a script and write every call, in order, to one log."""
import datetime as real_datetime
import os

CASINO, TABLE, CURRENCY, VERSION, TO_ADDR = "Evolution", "Lightning 7", "USD", "v4.2", "me@example.org"
SENDER = os.environ.get("TOLLGRAVE_REPORT_SENDER", "reports@tollgrave.example")
TODAY = "05/03/2025"
START, END = 1000.0, 5321.9  # the clock's two readings: 4321 whole seconds


class TableClosed(Exception):
    """The script has no more numbers: the table stops the session."""


def strict(value):
    """A comparable form that tells 1 from 1.0 from True, so the types of money are checked too."""
    if isinstance(value, bool):
        return ("bool", value)
    if isinstance(value, int):
        return ("int", value)
    if isinstance(value, float):
        return ("float", repr(value))
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [strict(v) for v in value])
    if isinstance(value, dict):
        return ("dict", [(strict(k), strict(v)) for k, v in value.items()])
    return value


class ScriptedHost:
    """Stands in for the `Spindrel` module. Truth answers come from queues (then a default),
    `result_check` pops the next number whatever its index, plans come from callables."""

    def __init__(self, log, *, light=(), can_bet=(), closed=(), numbers=(), limit=100,
                 plan=None, combo=None):
        self.log = log
        self.light = list(light)
        self.can_bet = list(can_bet)
        self.closed = list(closed)
        self.numbers = list(numbers)
        self.limit = limit
        self.plan = plan or (lambda stake: "Old way")
        self.combo = combo or (lambda per_street: {per_street: 1})

    def _note(self, *call):
        self.log.append(call)

    def is_light(self, casino, table):
        self._note("is_light", casino, table)
        return self.light.pop(0) if self.light else False

    def mute(self, casino, table):
        self._note("mute", casino, table)

    def speak_message(self):
        self._note("speak_message")

    def can_I_bet(self, casino, table):
        self._note("can_I_bet", casino, table)
        return self.can_bet.pop(0) if self.can_bet else True

    def bet_time_closed(self, casino, table):
        self._note("bet_time_closed", casino, table)
        return self.closed.pop(0) if self.closed else True

    def result_check(self, casino, table, i):
        self._note("result_check", casino, table, i)
        if not self.numbers:
            raise TableClosed()
        return self.numbers.pop(0)

    def max_bets(self, casino, table):
        self._note("max_bets", casino, table)
        return (0.1, 5, self.limit)

    def optimize_bet_placement(self, casino, table, currency, streets, stake, version):
        self._note("optimize_bet_placement", casino, table, currency, streets, stake, version)
        return self.plan(stake)

    def find_best_combination(self, casino, table, currency, per_street, version):
        self._note("find_best_combination", casino, table, currency, per_street, version)
        return self.combo(per_street)

    def click_at_base_unit(self, casino, table, currency, chip, balance, initial, version):
        self._note("click_at_base_unit", casino, table, currency, chip, balance, initial, version)

    def click_on_triple(self, casino, table, street):
        self._note("click_on_triple", casino, table, street)

    def click_at_double(self, casino, table, initial, version):
        self._note("click_at_double", casino, table, initial, version)

    def format_time(self, seconds):
        self._note("format_time", seconds)
        return f"{seconds}s"

    def save_balance(self, values):
        self._note("save_balance", list(values))

    def save_data(self, row):
        self._note("save_data", list(row))

    def send_email(self, *args, **kwargs):
        self._note("send_email", *args, kwargs)


class ScriptedClock:
    """Stands in for `time`: two readings, and sleeps that are logged, not slept."""

    def __init__(self, log):
        self.log = log
        self.readings = [START, END]

    def time(self):
        self.log.append(("time",))
        return self.readings.pop(0)

    def sleep(self, seconds):
        self.log.append(("sleep", seconds))


class ScriptedChart:
    def __init__(self, log, *args):
        self.log = log
        log.append(("LiveGraph", *args))

    def update_graph(self, name, xs, ys, stake):
        self.log.append(("update_graph", name, list(xs), list(ys), stake))

    def keep_alive(self):
        self.log.append(("keep_alive",))

    def run(self):
        self.log.append(("run",))


class ScriptedVeltrace:
    def __init__(self, log):
        self.log = log

    def LiveGraph(self, *args):
        return ScriptedChart(self.log, *args)


class FixedDatetime:
    @staticmethod
    def now():
        return real_datetime.datetime(2025, 3, 5, 21, 30)
