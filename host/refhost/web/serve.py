"""python -m refhost serve: the host page on 127.0.0.1, where the player saves the settings and
starts a session, which plays on the simulated table while the page shows its rounds and chart.

Ctrl-C (or SIGTERM, taken the same way) stops the server within seconds: the running session is
stopped from the host's side (its clock and its settings reads raise SessionCancelled), so the
engine unwinds and saves nothing; its final state and its end reach the open pages before their
streams close, and the server waits for the worker before it exits.
"""
import argparse
import errno
import math
import os
import signal
import socket
import sys
import threading
from dataclasses import dataclass, field as dataclass_field

import uvicorn

from .. import leftovers, preflight
from ..job import (Folders, OneLineParser, OptionError, add_runtime_option, folders, hold_runtime,
                   refuse, smtp_server)
from ..console import field, section, short
from ..jobs import install
from ..jobs.engine_loader import load_engine
from ..storage.settings_file import SettingsFile
from .app import create_app
from .bindings import EngineBindings
from .session_ids import SessionIdError, SessionIds
from .session_runner import SessionRunner

DEFAULT_PORT = 8765


def _port(text):
    try:
        port = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a port: {text!r}") from None
    if not 0 <= port <= 65535:
        raise argparse.ArgumentTypeError(f"a port is 0 to 65535, not {port}")
    return port


def _pace(text):
    try:
        pace = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number of seconds: {text!r}") from None
    if not math.isfinite(pace) or not 0 <= pace <= 60:
        raise argparse.ArgumentTypeError(f"the pace is 0 to 60 seconds a round, not {text}")
    return pace


def build_parser():
    p = OneLineParser(prog="refhost serve", usage="python -m refhost serve [options]",
                description="The host page as a local web application: save the settings, start "
                            "a session on the simulated table and watch it play. Serves on "
                            "127.0.0.1 only; Ctrl-C stops it.")
    add = p.add_argument
    add("--port", type=_port, default=DEFAULT_PORT,
        help="port on 127.0.0.1 (default: %(default)s; 0 picks a free one)")
    add("--pace", type=_pace, default=0.5, metavar="SECONDS",
        help="seconds a round takes on the virtual clock, so a person can watch "
             "(default: %(default)s)")
    add("--real-time", action="store_true",
        help="play on the wall clock (a round takes 20 s) instead of the virtual clock")
    add_runtime_option(add, note="; one job at a time")
    add("--smtp", default=None, metavar="HOST:PORT",
        help="send the reports to this SMTP server (default: $TOLLGRAVE_SMTP, else an outbox "
             "folder)")
    return p


@dataclass
class ServerJob(Folders):
    """The server as one job on its runtime folder, for the checks and the install."""
    command: str = "play"   # its sessions write what play writes
    files: dict = dataclass_field(default_factory=dict)


class _Server(uvicorn.Server):
    """uvicorn's server, which also stops the running session the moment a signal comes."""

    def __init__(self, config, on_exit):
        super().__init__(config)
        self._on_exit = on_exit

    def handle_exit(self, sig, frame):
        super().handle_exit(sig, frame)
        self._on_exit()


def _terminate(sig, frame):
    # SIGTERM is a Ctrl-C: the same shutdown, the same clean-up, the same exit.
    raise KeyboardInterrupt


def _bind(port):
    # The protocol named, so that asyncio turns Nagle off on each accepted socket (it looks for
    # IPPROTO_TCP); and off on the listener too, which Linux hands on to them. With it on, each
    # answer on a kept-alive connection waited for the client's delayed ACK, about 40 ms.
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM, socket.IPPROTO_TCP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    try:
        sock.bind(("127.0.0.1", port))
    except OSError:
        sock.close()
        raise
    sock.listen(128)
    sock.set_inheritable(False)
    return sock


def main(argv=None):
    if (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGTERM) is signal.SIG_DFL):
        signal.signal(signal.SIGTERM, _terminate)
    parser = build_parser()
    opts = parser.parse_args(sys.argv[1:] if argv is None else argv)
    prog = parser.prog
    try:
        smtp = smtp_server(opts)
    except OptionError as e:
        return refuse(e, prog)
    job = ServerJob(*folders(opts))
    try:
        preflight.runtime_folder(job)
        # The server is one job on its runtime folder for as long as it serves.
        lock = hold_runtime(job.runtime)
    except preflight.Unusable as e:
        return refuse(e, prog)
    try:
        preflight.job_folders(job)
        leftovers.put_right(job.runtime, job.data_dir)
        try:
            sock = _bind(opts.port)
        except OSError as e:
            why = "is in use" if e.errno == errno.EADDRINUSE else f"cannot be used ({e.strerror})"
            return refuse(f"port {opts.port} on 127.0.0.1 {why}; choose another with --port, "
                          f"or --port 0 for a free one", prog)
        with sock:
            return _serve(opts, prog, sock, job, smtp)
    except preflight.Unusable as e:
        return refuse(e, prog)
    except KeyboardInterrupt:   # Ctrl-C or SIGTERM before the server serves
        sys.stdout.flush()
        print(f"{prog}: interrupted", file=sys.stderr)
        return 130
    except Exception as e:  # noqa: BLE001 - a failed set-up is one line for the user
        sys.stdout.flush()
        print(f"{prog}: {e}", file=sys.stderr)
        return 1
    finally:
        lock.release()


def _serve(opts, prog, sock, job, smtp):
    try:
        ids = SessionIds(job.data_dir)
    except SessionIdError as e:
        return refuse(e, prog)
    # The settings file lies in the runtime folder, wherever APPDATA pointed before.
    os.environ["APPDATA"] = str(job.appdata)
    install.run(job)
    engine = load_engine()
    settings = SettingsFile(job.appdata)
    settings.ensure_exists()
    runner = SessionRunner(engine, settings, job.data_dir, smtp=smtp, real_time=opts.real_time,
                           pace=opts.pace, ids=ids)
    port = sock.getsockname()[1]
    app = create_app(ui_dir=install.ui_folder(job), runner=runner, settings=settings,
                     engine=engine, port=port)
    config = uvicorn.Config(app, log_level="warning", access_log=False, lifespan="on",
                            proxy_headers=False, server_header=False,
                            timeout_graceful_shutdown=4)
    server = _Server(config, on_exit=runner.stop_soon)

    section("serve", "the host page")
    field("page", f"http://127.0.0.1:{port}/")
    field("settings", short(settings.path))
    field("records", short(job.data_dir / "spindrel.sqlite3"))
    field("clock", "wall clock, 20 s a round" if opts.real_time else
          f"virtual, {opts.pace:g} s a round (--pace)")
    field("stop", "Ctrl-C")
    sys.stdout.flush()

    bindings = EngineBindings(engine).install()
    try:
        server.run(sockets=[sock])
    except KeyboardInterrupt:
        pass    # uvicorn hands the signal on once it has shut down
    finally:
        ended = runner.shutdown()
        bindings.restore()
    print(f"{prog}: stopped" + ("" if ended else "; a session's worker had not ended"),
          flush=True)
    return 0
