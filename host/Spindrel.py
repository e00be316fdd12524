"""Reference host services for the Tollgrave strategy: a simulated table behind Spindrel's calls.

The engine passes (casino, table) first to every table call; each pair has its own simulated table
(refhost.table) on the host's shared clock. ``configure`` sets the clock, data folder, seed and mail
server and starts every table afresh.
"""
import Quantara
from refhost.storage import mail as _mail
from refhost.table import chips as _chips
from refhost.table import host as _host

SPOKEN_TEXT = "The table is in light mode. Please switch it to dark mode so the session can start."


def configure(clock=None, data_dir=None, seed=None, smtp=None):
    """Start the host afresh: clock (default RealClock), data folder, seed, SMTP ("host", port)."""
    host = _host.configure(clock=clock, data_dir=data_dir, seed=seed, smtp=smtp)
    if host.seed is not None:
        Quantara.reseed(host.seed)
    return host


def current_host():
    return _host.current()


def get_table(casino, table):
    return _host.current().table(casino, table)


def database_path():
    return _host.current().database_path


def outbox_dir():
    return _host.current().outbox_dir


# -- the screen ---------------------------------------------------------------------------------

def is_light(casino, table):
    return get_table(casino, table).is_light()


def mute(casino, table):
    get_table(casino, table).muted = True


def speak_message():
    print(f"Spindrel says: {SPOKEN_TEXT}")


# -- the round ----------------------------------------------------------------------------------

def can_I_bet(casino, table):
    return get_table(casino, table).can_bet()


def bet_time_closed(casino, table):
    return get_table(casino, table).wait_bets_closed()


def result_check(casino, table, i):
    return get_table(casino, table).result(i)


def max_bets(casino, table):
    t = get_table(casino, table)
    return [t.min_bet, t.table_max, t.limit]


# -- chips and clicks ---------------------------------------------------------------------------

def optimize_bet_placement(casino, table, currency, streets, total_stake, version):
    return _chips.optimize_bet_placement(get_table(casino, table).chips, streets, total_stake)


def find_best_combination(casino, table, currency, stake_per_street, version):
    return _chips.best_combination(get_table(casino, table).chips, stake_per_street)


def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version):
    get_table(casino, table).select_chip(chip)


def click_on_triple(casino, table, street):
    get_table(casino, table).place(street)


def click_at_double(casino, table, initial_balance, version):
    get_table(casino, table).double()


def get_base_units(casino, table, currency):
    return list(get_table(casino, table).base_units)


# -- reports ------------------------------------------------------------------------------------

def format_time(seconds):
    sign = "-" if seconds < 0 else ""
    minutes, secs = divmod(abs(int(seconds)), 60)
    hours, minutes = divmod(minutes, 60)
    return f"{sign}{hours}:{minutes:02d}:{secs:02d}"


def save_balance(values):
    _host.current().save_balance(values)


def save_data(row):
    _host.current().save_data(row)


def send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
               goal, total_time, strategy, from_addr=None):
    host = _host.current()
    msg = _mail.build_report(casino, table, to_addr, result, currency, base_unit,
                             initial_balance, balance, goal, total_time, strategy,
                             from_addr if from_addr is not None else "spindrel@localhost")
    if host.smtp is not None:
        server = f"{host.smtp[0]}:{host.smtp[1]}"
        try:
            _mail.send(msg, host.smtp)
        except BaseException as e:
            # Whatever stopped the sending, a mail server or Ctrl-C, the report is kept.
            path = _keep(host, msg, table)
            if not isinstance(e, Exception):
                raise
            if path is not None:
                print(f"Spindrel: the report could not be sent to {server} "
                      f"({_mail.why_not_sent(e)}); kept in {path}")
            return msg
        host.report_sent("smtp", server, table)
        return msg
    _keep(host, msg, table)
    return msg


def _keep(host, msg, table):
    """The report into the outbox; its path, or None when it cannot be written (noted)."""
    try:
        path = _mail.write_to_outbox(msg, host.outbox_dir)
    except OSError as e:
        host.fault("report", e)
        return None
    host.report_sent("outbox", path, table)
    return path
