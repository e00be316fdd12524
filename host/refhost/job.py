"""What every job of the reference host shares, whichever command runs it: its errors, the
limits on its amounts, its folders, the hold on its runtime folder and the choice of SMTP server.
The command line (cli.py) and the web host's server both build on this module."""
import argparse
import os
import sys
from dataclasses import dataclass
from pathlib import Path

import tollgrave_odds

from . import preflight
from .runtime_lock import RuntimeInUse, RuntimeLock
from .storage.io_faults import describe
from .storage.mail import parse_server
from .storage.paths import RUNTIME_DIR, default_data_dir

# The largest amount a job takes, the exact odds module's: up to here every cent of an amount is
# exact in a float (10**14 cents < 2**53), which the engine's arithmetic relies on.
MAX_AMOUNT = tollgrave_odds.LARGEST_AMOUNT

# What a job passes the engine when the player names none: the report's recipient and the host
# version of the placement calls, for the command line and the web host alike.
DEFAULT_REPORT_TO = "player@example.org"
HOST_VERSION = "1.0"

# The most states an exact solve of a plan reaches by default (--max-states): a few seconds at most.
MAX_STATES = 4_000_000


class OptionError(Exception):
    """An option is refused before anything is set up; the message is one line for the user."""


class JobError(Exception):
    """A step of the job cannot go on; the message is one line for the user."""


class Refused(Exception):
    """Work refused before it starts, because of what was asked (too long, not possible); one
    line for the user, exit status 2."""


class Interrupted(KeyboardInterrupt):
    """Ctrl-C, with what the job kept before it (one line, or empty)."""


class OneLineParser(argparse.ArgumentParser):
    def error(self, message):
        # One line, no usage dump: the user asked for --help if they want it.
        self.exit(2, f"{self.prog}: error: {message}\n")


def _folder(text):
    # An empty name would quietly be the current folder.
    if not text.strip():
        raise argparse.ArgumentTypeError(f"must name a folder, not {text!r}")
    return Path(text)


def add_runtime_option(add, note=""):
    add("--runtime", type=_folder, default=None, metavar="DIR",
        help=f"runtime folder for the installed UI, APPDATA and the host's data, taken from the "
             f"folder the command is run in{note} (default: {RUNTIME_DIR})")


@dataclass
class Folders:
    """Where a job works: its runtime folder and the host's data folder."""
    runtime: Path
    data_dir: Path

    @property
    def ui_dir(self):
        return self.runtime / "ui"

    @property
    def appdata(self):
        """APPDATA for the engine: the settings file lives in the runtime folder."""
        return self.runtime / "appdata"


def smtp_server(opts):
    """The SMTP server of --smtp, else of $TOLLGRAVE_SMTP; None for neither (the outbox)."""
    text, source = ((opts.smtp, "--smtp") if opts.smtp is not None
                    else (os.environ.get("TOLLGRAVE_SMTP"), "TOLLGRAVE_SMTP"))
    try:
        return parse_server(text)
    except ValueError as e:
        raise OptionError(f"{source}: {e}") from None


def folders(opts):
    """The runtime folder and the host's data folder; a relative --runtime is taken from the
    folder the command was run in."""
    runtime = Path(os.path.abspath(opts.runtime if opts.runtime is not None else RUNTIME_DIR))
    data_dir = runtime / "host-data" if opts.runtime is not None \
        else Path(os.path.abspath(default_data_dir()))
    return runtime, data_dir


def refuse(message, prog="refhost"):
    """A refusal before the work: one line, exit status 2."""
    sys.stdout.flush()
    print(f"{prog}: error: {message}", file=sys.stderr)
    return 2


def hold_runtime(runtime):
    """The runtime folder's lock, taken; preflight.Unusable when another job holds it."""
    lock = RuntimeLock(runtime)
    try:
        lock.acquire()
    except RuntimeInUse as e:
        raise preflight.Unusable(str(e)) from None
    except OSError as e:     # the lock file itself, in a folder that just passed its check
        raise preflight.Unusable(f"the runtime folder {runtime} cannot be locked "
                                 f"({describe(e)})") from None
    return lock
