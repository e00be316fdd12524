"""The command line of the reference host: install the strategy, play a session, plan, and look
back at the sessions played.

    python -m refhost [install|play|plan] [options]      (no command: all three, in that order)
    python -m refhost advise [options]                   (the best plan open to the player)
    python -m refhost history [--runtime DIR]
    python -m refhost serve [options]                    (the host page as a local web app)
    python -m refhost check-host                         (does the host have all the engine calls?)

Every refusal is one line and exit status 2, before anything is played or estimated: bad options
here, then the folders and records (preflight), then a runtime folder that another job holds.
"""
import argparse
import contextlib
import math
import sys
import time
from dataclasses import dataclass, field

import Spindrel

from . import leftovers, plan_rule, preflight, strict_json
from .console import field as show, quiet_when_closed, section
from .job import (DEFAULT_REPORT_TO, HOST_VERSION, MAX_STATES, Folders, Interrupted,
                  JobError, OneLineParser, OptionError, Refused, add_runtime_option, folders,
                  hold_runtime, refuse,
                  smtp_server)
from .jobs import history
from .table import catalog as tables
from .table.clock import RealClock, VirtualClock
from .table.host import fresh_seed
from .storage.io_faults import describe
from .storage.mail import is_address
from .screen.betting_window import DEFAULT_ROUND_SECONDS, MIN_ROUND_SECONDS

# The exit status of a job whose work is shown but whose files could not all be written.
FILES_NOT_SAVED = 3


def _round_seconds(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text!r}") from None
    if not (math.isfinite(value) and MIN_ROUND_SECONDS <= value <= 600):
        raise argparse.ArgumentTypeError(f"a betting window of {MIN_ROUND_SECONDS:g} to 600 s, "
                                         f"not {text}")
    return value


def _amount(text):
    try:
        return plan_rule.amount_text(text, "an amount")
    except plan_rule.PlanError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


class _Commands(argparse._SubParsersAction):
    """The subcommands. A word that names none is refused as an argument nobody asked for."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.choices = None     # so that __call__ sees an unknown word and words the refusal

    def __call__(self, parser, namespace, values, option_string=None):
        if values[0] not in self._name_parser_map:
            raise argparse.ArgumentError(None, f"unrecognized arguments: {values[0]}")
        super().__call__(parser, namespace, values, option_string)


def _add_options(p, with_defaults):
    """The options of install, play and plan. Under a command their defaults are left out, so
    that an option given before the command is not reset by the command's own parser."""
    def add(*names, default, help, **kwargs):
        p.add_argument(*names, default=default if with_defaults else argparse.SUPPRESS,
                       help=help, **kwargs)

    add("--casino", default="Evolution", help="casino (default: Evolution)")
    add("--table", default="Lightning", help="table (default: Lightning)")
    add("--currency", default="EUR", help="table currency (default: EUR, the table's)")
    add("--base-unit", default="1", metavar="AMOUNT",
        help="stake per street at the base level (default: 1)")
    add("--balance", default="100", metavar="AMOUNT",
        help="starting balance (default: 100)")
    add("--goal", default="20", metavar="AMOUNT",
        help="profit that wins the session (default: 20)")
    add("--loss", default="50", metavar="AMOUNT",
        help="loss limit below the starting balance (default: 50)")
    add("--progression", default="2,3", metavar="LIST",
        help=f"multipliers after each loss, comma-separated whole numbers from 1 to "
             f"{plan_rule.LARGEST_MULTIPLIER}, at most {plan_rule.MOST_MULTIPLIERS}; empty: "
             f"doubling from the first loss (default: 2,3)")
    add("--seed", type=int, default=None,
        help="seed of the table and the wheel; the same seed plays the same session "
             "(default: a fresh one, printed)")
    add("--to", dest="to_addr", default=DEFAULT_REPORT_TO, metavar="ADDRESS",
        help=f"recipient of the session report (default: {DEFAULT_REPORT_TO})")
    add("--host-version", default=HOST_VERSION, metavar="TEXT",
        help=f"host version passed to the placement calls (default: {HOST_VERSION})")
    add_runtime_option(add)
    add("--smtp", default=None, metavar="HOST:PORT",
        help="send the report to this SMTP server (default: $TOLLGRAVE_SMTP, else an outbox "
             "folder)")
    add("--real-time", action="store_true", default=False,
        help="play on the wall clock (a round takes 20 s) instead of the virtual clock")
    add("--screen", action="store_true", default=False,
        help="play on a table page in Chromium on the display, read from screenshots and "
             "clicked with the mouse (wall clock); move the mouse into a corner to stop")
    add("--round-seconds", type=_round_seconds, default=None, metavar="N",
        help=f"with --screen: the betting window of a round, at least "
             f"{MIN_ROUND_SECONDS:g} s (default: {DEFAULT_ROUND_SECONDS:g})")
    add("--no-chart", dest="live_chart", action="store_false", default=True,
        help="play without the live chart (no balance PNG)")
    add("--max-states", type=_count, default=MAX_STATES, metavar="N",
        help=f"the most states an exact solve of a plan may reach; past it the plan is solved "
             f"with its rarest states left out (an interval), else simulated "
             f"(default: {MAX_STATES:,})")
    add("--json", action="store_true", default=False,
        help="plan and advise: print one JSON document on standard output, the report and the "
             "progress on standard error")


COMMAND_HELP = {
    "install": "copy the host UI into the runtime folder and let Add_strategy_Tollgrave edit it",
    "play": "one live session on the simulated table, through the settings-file hand-off",
    "plan": "the engine's chance of reaching the goal per base unit",
}
HISTORY_HELP = "the sessions in the records, newest first, with result, balance and files"
ADVISE_HELP = ("the best plan open to you, searched exactly over base units, goals, loss limits "
               "and progressions, beside the ceiling no plan can beat")


def _amounts(text):
    items = [item.strip() for item in text.split(",") if item.strip()]
    if not items:
        raise argparse.ArgumentTypeError(f"not a list of amounts: {text!r}")
    return [_amount(item) for item in items]


def _unit_range(text):
    low, sep, high = text.partition(":")
    if not sep:
        raise argparse.ArgumentTypeError(f"not a range LOW:HIGH: {text!r}")
    low, high = _amount(low), _amount(high)
    if not low <= high:
        raise argparse.ArgumentTypeError(f"a range needs LOW <= HIGH, not {text!r}")
    return low, high


def _progressions(text):
    try:
        return [plan_rule.progression(item) for item in text.split(";")]
    except plan_rule.PlanError as e:
        raise argparse.ArgumentTypeError(str(e)) from None


def _family(text):
    length, sep, top = text.partition(":")
    try:
        length, top = int(length), int(top)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not K:M (length and largest multiplier): {text!r}") \
            from None
    # How many progressions that makes is counted with the rest of the grid, before it is built.
    if not sep or length < 0 or top < 1:
        raise argparse.ArgumentTypeError(f"--family {text}: a length of 0 or more and multipliers "
                                         f"of 1 or more")
    return length, top


def _threads(text):
    from .jobs.advise import cpus

    most = cpus()
    # Its length first: int() of a long enough text is an error of its own.
    if not (len(text) <= 6 and text.isascii() and text.isdigit() and 1 <= int(text) <= most):
        raise argparse.ArgumentTypeError(f"a whole number from 1 to {most} (the CPUs here), not "
                                         f"{text[:20]!r}"
                                         + ("..." if len(text) > 20 else ""))
    return int(text)


def _positive(text):
    # A number of hours, seconds or money, as a limit: parts of a cent are no fault here.
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not math.isfinite(value) or value <= 0:
        raise argparse.ArgumentTypeError(f"must be more than 0, not {value}")
    return value


def _add_advise_options(p):
    add = p.add_argument
    add("--units", type=_amounts, default=None, metavar="A,B,...",
        help="base units to search (default: every amount the table's chips make in --unit-range)")
    add("--unit-range", type=_unit_range, default=None, metavar="LOW:HIGH",
        help="base units to search: every amount from LOW to HIGH the chips make (default: the "
             "table's smallest to largest base unit)")
    add("--goals", type=_amounts, default=None, metavar="A,B,...",
        help="goals to search (default: --goal)")
    add("--losses", type=_amounts, default=None, metavar="A,B,...",
        help="loss limits to search (default: a fifth of --loss to --loss, in five steps)")
    add("--progressions", type=_progressions, default=None, metavar="\"2,3;1,2,4,8;...\"",
        help="progressions to search, separated by semicolons (default: --family, and "
             "--progression)")
    add("--family", type=_family, default=None, metavar="K:M",
        help="progressions of at most K multipliers, each from 1 to M (default: 2:4)")
    add("--max-loss-limit", type=_positive, default=None, metavar="AMOUNT",
        help="only plans with a loss limit of at most AMOUNT")
    add("--max-expected-loss", type=_positive, default=None, metavar="AMOUNT",
        help="only plans with an expected loss of at most AMOUNT")
    add("--max-hours", type=_positive, default=None, metavar="HOURS",
        help="only plans with an expected time at the table of at most HOURS")
    add("--max-seconds", type=_positive, default=60, metavar="SECONDS",
        help="the most the whole command takes on the wall clock, the ceiling included; the "
             "plans not solved by then are listed (default: 60)")
    add("--threads", type=_threads, default=None, metavar="N",
        help="solves at once, 1 to the machine's CPUs; all of them together hold at most "
             "--max-states states (default: the machine's CPUs)")


def build_parser():
    known = ", ".join(f"{c}/{t}" for c, t in tables.known_tables())
    p = OneLineParser(
        prog="refhost",
        usage="python -m refhost [install|play|plan|advise|history|serve|check-host] [options]",
        description="Reference host of the Tollgrave strategy. "
                    + " ".join(f"{name}: {text}." for name, text in COMMAND_HELP.items())
                    + " Without a command, all three in that order. "
                    + f"advise: {ADVISE_HELP}. history: {HISTORY_HELP}.",
        epilog=f"Tables: {known}.",
    )
    _add_options(p, with_defaults=True)
    p.set_defaults(command="all", last=None)
    commands = p.add_subparsers(action=_Commands, title="commands", metavar="COMMAND")
    for name, text in COMMAND_HELP.items():
        # prog "refhost" as well, so that a refusal reads the same with or without a command.
        sub = commands.add_parser(name, prog="refhost", usage=f"python -m refhost {name} [options]",
                                  help=text, description=f"{name}: {text}.", epilog=p.epilog)
        _add_options(sub, with_defaults=False)
        sub.set_defaults(command=name)
    sub = commands.add_parser("advise", prog="refhost", usage="python -m refhost advise [options]",
                              help=ADVISE_HELP, description=f"advise: {ADVISE_HELP}.",
                              epilog=p.epilog)
    _add_options(sub, with_defaults=False)
    _add_advise_options(sub)
    sub.set_defaults(command="advise")
    sub = commands.add_parser("history", prog="refhost", help=HISTORY_HELP,
                              usage="python -m refhost history [--runtime DIR] [--last N]",
                              description=f"history: {HISTORY_HELP}.")
    add_runtime_option(lambda *names, default, **kw: sub.add_argument(
        *names, default=argparse.SUPPRESS, **kw))
    sub.add_argument("--last", type=_count, default=None, metavar="N",
                     help="only the N newest sessions (default: all)")
    sub.set_defaults(command="history")
    # Listed for --help only: main() hands everything after "check-host" and "serve" to their own.
    commands.add_parser("check-host", add_help=False,
                        help="whether the host modules Spindrel, Quantara and Veltrace that import "
                             "finds have every name the engine calls, callable as it calls them"
                        ).set_defaults(command="check-host")
    commands.add_parser("serve", add_help=False,
                        help="the host page as a local web application, where a session plays as "
                             "the page starts it (python -m refhost serve --help)"
                        ).set_defaults(command="serve")
    return p


def _count(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if value < 1:
        raise argparse.ArgumentTypeError(f"must be 1 or more, not {value}")
    return value


@dataclass
class Job(Folders):
    command: str
    casino: str
    table: str
    currency: str
    base_unit: object
    balance: object
    goal: object
    loss: object
    progression_text: str
    progression: list
    seed: object
    to_addr: str
    host_version: str
    smtp: object
    real_time: bool
    live_chart: bool
    max_states: int = MAX_STATES
    json: bool = False
    screen: bool = False
    round_seconds: float = DEFAULT_ROUND_SECONDS
    # advise's grid and constraints (None: its defaults)
    units: list = None
    unit_range: tuple = None
    goals: list = None
    losses: list = None
    progressions: list = None
    family: tuple = None
    max_loss_limit: float = None
    max_expected_loss: float = None
    max_hours: float = None
    max_seconds: float = 60
    threads: int = None
    files: dict = field(default_factory=dict)
    session: dict = None
    plan: dict = None
    advice: dict = None
    unsaved: str = None         # what the job could not write, when its work stands
    document: object = None     # the job's JSON document, made when asked
    grid: object = None         # advise's grid, counted as the options are read
    started: float = None       # time.monotonic() as the options were read: the budget's start


def _recipient(text):
    if "\n" in text or "\r" in text:
        raise OptionError(f"--to must be one line, not {text!r}")
    if not is_address(text):
        raise OptionError(f"--to must be one e-mail address such as {DEFAULT_REPORT_TO}, "
                          f"not {text!r}")
    return text


def make_job(command, opts):
    if not tables.is_known(opts.casino, opts.table):
        known = ", ".join(f"{c}/{t}" for c, t in tables.known_tables())
        raise OptionError(f"unknown table {opts.casino}/{opts.table} (known: {known})")
    spec = tables.spec_for(opts.casino, opts.table)
    if opts.currency != spec.currency:
        raise OptionError(f"--currency {opts.currency} is not the currency of {opts.casino} "
                          f"{opts.table} ({spec.currency})")
    # The plan as the plan rule reads it, in the same words as the web host's.
    try:
        amounts = {name: plan_rule.amount_text(str(getattr(opts, name)),
                                               f"--{name.replace('_', '-')}")
                   for name in ("base_unit", "balance", "goal", "loss")}
        plan_rule.loss_within(amounts["loss"], amounts["balance"], "--loss")
        plan_rule.base_unit(amounts["base_unit"], spec, "--base-unit")
        progression = plan_rule.progression(opts.progression)
    except plan_rule.PlanError as e:
        raise OptionError(str(e)) from None
    if opts.json and command not in ("plan", "advise"):
        raise OptionError("--json is for plan and advise")
    _recipient(opts.to_addr)
    if opts.round_seconds is not None and not opts.screen:
        raise OptionError("--round-seconds is the betting window of --screen")
    if opts.screen and command not in ("all", "play"):
        raise OptionError(f"--screen plays a session; {command} plays none")
    smtp = smtp_server(opts)
    seed = opts.seed if opts.seed is not None else fresh_seed()
    started = time.monotonic()
    runtime, data_dir = folders(opts)
    job = Job(command=command, started=started, casino=opts.casino, table=opts.table,
              currency=opts.currency, **amounts,
              progression_text=opts.progression, progression=progression, seed=seed,
              to_addr=opts.to_addr, host_version=opts.host_version, runtime=runtime,
              data_dir=data_dir, smtp=smtp, real_time=opts.real_time,
              live_chart=opts.live_chart, max_states=opts.max_states, json=opts.json,
              screen=opts.screen,
              round_seconds=opts.round_seconds or DEFAULT_ROUND_SECONDS,
              **{name: getattr(opts, name) for name in ADVISE_FIELDS if hasattr(opts, name)})
    if command == "advise":
        from .jobs.advise_grid import grid

        # Counted, and refused past its limit, before anything is written or solved.
        job.grid = grid(job)
    return job


ADVISE_FIELDS = ("units", "unit_range", "goals", "losses", "progressions", "family",
                 "max_loss_limit", "max_expected_loss", "max_hours", "max_seconds", "threads")


def run(job):
    if not job.json:
        return _run(job)
    # One JSON document on standard output; everything else the job says goes to standard error.
    import json

    out = sys.stdout
    with contextlib.redirect_stdout(sys.stderr):
        _run(job)
        document = job.document()
    # Made whole, then written at once: a large document in small writes costs seconds.
    out.write(json.dumps(strict_json.finite(document), indent=2, allow_nan=False) + "\n")
    out.flush()
    return job


def _run(job):
    from .jobs import advise, install, plan, play

    clock = RealClock() if job.real_time or job.screen else VirtualClock()
    Spindrel.configure(clock=clock, data_dir=job.data_dir, seed=job.seed, smtp=job.smtp)
    print(f"Tollgrave on {job.casino} {job.table} ({job.currency}), seed {job.seed} "
          f"(--seed {job.seed} repeats this run)")
    if job.command in ("all", "install"):
        install.run(job)
    if job.command in ("all", "play"):
        play.run(job)
    if job.command in ("all", "plan"):
        plan.run(job)
        job.document = lambda: plan.json_document(job)
    if job.command == "advise":
        advise.run(job)
        job.document = lambda: advise.json_document(job)
    section("files")
    for label in ("balance chart", "plan chart", "final balances", "chance map", "ceiling policy",
                  "frontier",
                  "records", "report e-mail", "settings", "host UI"):
        if label in job.files:
            show(label, job.files[label], width=15)
    return job


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    if argv[:1] == ["serve"]:
        # The web host has options of its own.
        from .web import serve
        return serve.main(argv[1:])
    if argv[:1] == ["check-host"]:
        # `python -m refhost check-host` comes here before this module is imported
        # (refhost/__main__.py), so that a host module that fails to load is a finding.
        from .jobs import check_host
        return check_host.main(argv[1:])
    # A reader that goes away (`history | head -3`) stops the output, not the job: a session
    # in play is played and saved.
    with quiet_when_closed():
        try:
            return _main(argv)
        except KeyboardInterrupt as e:
            sys.stdout.flush()
            print(f"refhost: interrupted{str(e) if isinstance(e, Interrupted) else ''}",
                  file=sys.stderr)
            return 130


def _main(argv):
    parser = build_parser()
    opts = parser.parse_args(argv)
    if opts.command == "serve":
        return refuse("the web host takes its own options, after the word serve "
                       "(python -m refhost serve --help)")
    if opts.command == "check-host":
        return refuse("check-host takes no options: it checks the host modules that import finds "
                      "(put your host's folder first on PYTHONPATH)")
    if opts.command == "history":
        try:
            history.run(folders(opts)[1], last=opts.last)
        except preflight.Unusable as e:
            return refuse(e)
        except OSError as e:    # a name too long, a loop of links
            return refuse(f"the records in {e.filename or folders(opts)[1]} cannot be read "
                          f"({describe(e)})")
        return 0
    try:
        job = make_job(opts.command, opts)
        preflight.runtime_folder(job)
        lock = hold_runtime(job.runtime)
    except (OptionError, preflight.Unusable, Refused) as e:
        return refuse(e)
    try:
        preflight.job_folders(job)
        for line in leftovers.put_right(job.runtime, job.data_dir):
            print(f"{parser.prog}: {line}")
        run(job)
        if job.unsaved:
            # The work is shown whole; what it could not keep is said last, in its own status.
            sys.stdout.flush()
            print(f"{parser.prog}: {job.unsaved}", file=sys.stderr)
            return FILES_NOT_SAVED
    except (preflight.Unusable, Refused) as e:
        return refuse(e)
    except JobError as e:
        sys.stdout.flush()
        print(f"{parser.prog}: {e}", file=sys.stderr)
        return 1
    finally:
        lock.release()
    return 0
