"""The command line of the reference host: install the strategy, play a session, plan.

    python -m refhost [install|play|plan] [options]      (no command: all three, in that order)
"""
import argparse
import math
import random
import sys
from dataclasses import dataclass, field
from pathlib import Path

import Spindrel

from . import tables
from .chips import best_combination
from .clock import RealClock, VirtualClock
from .console import field as show, section
from .mail import parse_server
from .money import to_cents
from .paths import RUNTIME_DIR, default_data_dir

class OptionError(Exception):
    """An option is refused before anything is set up; the message is one line for the user."""


class JobError(Exception):
    """A step of the job cannot go on; the message is one line for the user."""


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, no usage dump: the user asked for --help if they want it.
        self.exit(2, f"{self.prog}: error: {message}\n")


def _amount(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not an amount: {text!r}") from None
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"not an amount: {text!r}")
    # Whole amounts stay ints, as a host form would hand them over.
    return int(value) if value.is_integer() and "." not in text and "e" not in text.lower() \
        else value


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
    """The options every command takes. Under a command their defaults are left out, so that an
    option given before the command is not reset by the command's own parser."""
    def add(*names, default, help, **kwargs):
        p.add_argument(*names, default=default if with_defaults else argparse.SUPPRESS,
                       help=help, **kwargs)

    add("--casino", default="Evolution", help="casino (default: Evolution)")
    add("--table", default="Lightning", help="table (default: Lightning)")
    add("--currency", default="EUR", help="table currency (default: EUR)")
    add("--base-unit", type=_amount, default=1, metavar="AMOUNT",
        help="stake per street at the base level (default: 1)")
    add("--balance", type=_amount, default=100, metavar="AMOUNT",
        help="starting balance (default: 100)")
    add("--goal", type=_amount, default=20, metavar="AMOUNT",
        help="profit that wins the session (default: 20)")
    add("--loss", type=_amount, default=50, metavar="AMOUNT",
        help="loss limit below the starting balance (default: 50)")
    add("--progression", default="2,3", metavar="LIST",
        help="multipliers after each loss, comma-separated whole numbers (default: 2,3)")
    add("--seed", type=int, default=None,
        help="seed of the table and the wheel; the same seed plays the same session "
             "(default: a fresh one, printed)")
    add("--to", dest="to_addr", default="player@example.org", metavar="ADDRESS",
        help="recipient of the session report (default: player@example.org)")
    add("--host-version", default="1.0", metavar="TEXT",
        help="host version passed to the placement calls (default: 1.0)")
    add("--runtime", type=Path, default=None, metavar="DIR",
        help=f"runtime folder for the installed UI, APPDATA and the host's data "
             f"(default: {RUNTIME_DIR})")
    add("--smtp", default=None, metavar="HOST:PORT",
        help="send the report to this SMTP server (default: $TOLLGRAVE_SMTP, else an outbox "
             "folder)")
    add("--real-time", action="store_true", default=False,
        help="play on the wall clock (a round takes 20 s) instead of the virtual clock")
    add("--no-chart", dest="live_chart", action="store_false", default=True,
        help="play without the live chart (no balance PNG)")


COMMAND_HELP = {
    "install": "copy the host UI into the runtime folder and let Add_strategy_Tollgrave edit it",
    "play": "one live session on the simulated table, through the settings-file hand-off",
    "plan": "the engine's chance of reaching the goal per base unit",
}


def build_parser():
    known = ", ".join(f"{c}/{t}" for c, t in tables.known_tables())
    p = _Parser(
        prog="refhost",
        usage="python -m refhost [install|play|plan] [options]",
        description="Reference host of the Tollgrave strategy. "
                    + " ".join(f"{name}: {text}." for name, text in COMMAND_HELP.items())
                    + " Without a command, all three in that order.",
        epilog=f"Tables: {known}.",
    )
    _add_options(p, with_defaults=True)
    p.set_defaults(command="all")
    commands = p.add_subparsers(action=_Commands, title="commands", metavar="COMMAND")
    for name, text in COMMAND_HELP.items():
        # prog "refhost" as well, so that a refusal reads the same with or without a command.
        sub = commands.add_parser(name, prog="refhost", usage=f"python -m refhost {name} [options]",
                                  help=text, description=f"{name}: {text}.", epilog=p.epilog)
        _add_options(sub, with_defaults=False)
        sub.set_defaults(command=name)
    return p


@dataclass
class Job:
    command: str
    casino: str
    table: str
    currency: str
    base_unit: object
    balance: object
    goal: object
    loss: object
    progression_text: str
    seed: object
    to_addr: str
    host_version: str
    runtime: Path
    data_dir: Path
    smtp: object
    real_time: bool
    live_chart: bool
    files: dict = field(default_factory=dict)
    session: dict = None
    plan: dict = None

    @property
    def ui_dir(self):
        return self.runtime / "ui"


def _progression(text):
    items = [item.strip() for item in text.split(",")]
    try:
        values = [int(item) for item in items if item]
    except ValueError:
        raise OptionError(f"--progression must be whole numbers separated by commas "
                          f"(e.g. 2,3), not {text!r}") from None
    if any(v < 0 for v in values):
        raise OptionError(f"--progression multipliers must be 0 or more, not {text!r}")
    return values


def make_job(command, opts):
    if not tables.is_known(opts.casino, opts.table):
        known = ", ".join(f"{c}/{t}" for c, t in tables.known_tables())
        raise OptionError(f"unknown table {opts.casino}/{opts.table} (known: {known})")
    for name in ("base_unit", "balance", "goal", "loss"):
        value = getattr(opts, name)
        if value <= 0:
            raise OptionError(f"--{name.replace('_', '-')} must be more than 0, not {value}")
    if opts.loss > opts.balance:
        raise OptionError(f"--loss {opts.loss} is more than the balance {opts.balance}")
    chips = tables.spec_for(opts.casino, opts.table).chips
    combo = best_combination(chips, opts.base_unit)
    if sum(to_cents(c) * n for c, n in combo.items()) != to_cents(opts.base_unit):
        raise OptionError(f"--base-unit {opts.base_unit} cannot be laid with the chips of "
                          f"{opts.casino} {opts.table} ({', '.join(map(str, chips))})")
    _progression(opts.progression)
    try:
        smtp = parse_server(opts.smtp) if opts.smtp is not None else None
    except ValueError as e:
        raise OptionError(f"--smtp: {e}") from None
    seed = opts.seed if opts.seed is not None else random.SystemRandom().randrange(1, 1_000_000)
    runtime = (opts.runtime if opts.runtime is not None else RUNTIME_DIR).resolve()
    data_dir = runtime / "host-data" if opts.runtime is not None else default_data_dir().resolve()
    return Job(command=command, casino=opts.casino, table=opts.table, currency=opts.currency,
               base_unit=opts.base_unit, balance=opts.balance, goal=opts.goal, loss=opts.loss,
               progression_text=opts.progression, seed=seed, to_addr=opts.to_addr,
               host_version=opts.host_version, runtime=runtime, data_dir=data_dir, smtp=smtp,
               real_time=opts.real_time, live_chart=opts.live_chart)


def run(job):
    # Imported here, not at the top: the commands raise this module's JobError.
    from . import install, plan, play

    clock = RealClock() if job.real_time else VirtualClock()
    Spindrel.configure(clock=clock, data_dir=job.data_dir, seed=job.seed, smtp=job.smtp)
    print(f"Tollgrave on {job.casino} {job.table} ({job.currency}), seed {job.seed} "
          f"(--seed {job.seed} repeats this run)")
    if job.command in ("all", "install"):
        install.run(job)
    if job.command in ("all", "play"):
        play.run(job)
    if job.command in ("all", "plan"):
        plan.run(job)
    section("files")
    for label in ("balance chart", "plan chart", "final balances", "chance map", "records",
                  "report e-mail", "settings", "host UI"):
        if label in job.files:
            show(label, job.files[label], width=15)
    return job


def main(argv=None):
    parser = build_parser()
    opts = parser.parse_args(sys.argv[1:] if argv is None else argv)
    try:
        job = make_job(opts.command, opts)
    except OptionError as e:
        print(f"{parser.prog}: error: {e}", file=sys.stderr)
        return 2
    try:
        run(job)
    except JobError as e:
        sys.stdout.flush()
        print(f"{parser.prog}: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        sys.stdout.flush()
        print(f"{parser.prog}: interrupted", file=sys.stderr)
        return 130
    return 0
