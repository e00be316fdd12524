"""Play: one live session of the engine on the simulated table, seen from the host's side."""
import contextlib
import os
import sys
import time

import Spindrel

from . import check_host, exact_odds, live_chance
from ..job import Interrupted, JobError, Refused
from ..console import field, money, section, short
from ..storage.io_faults import describe
from ..storage.settings_file import SettingsFile
from .engine_loader import load_engine
from .stop_reason import note_why_stopped

ROUND_HEADER = (f"  {'round':>5}  {'number':>6}  {'street':>6}  {'stake':>9}  {'bet':<4}  "
                f"{'balance':>10}")


def format_round(record, refused=True):
    street = "-" if record.street is None else record.street
    if record.won is None:
        stake, outcome = "-", ""
    else:
        stake, outcome = money(record.stake), "won" if record.won else "lost"
    refused = f"  ({record.rejected} clicks refused)" if record.rejected and refused else ""
    return (f"  {record.round:>5}  {record.number:>6}  {street:>6}  {stake:>9}  {outcome:<4}  "
            f"{money(record.balance):>10}{refused}")


def write_settings(job):
    """The strategy form as the host saves it; the engine reads and empties it (number 0)."""
    settings = SettingsFile(job.appdata)
    try:
        settings.write({"strategy": "Tollgrave", "Tollgrave_progs": job.progression_text})
    except OSError as e:
        raise JobError(f"the settings file {short(settings.path)} cannot be written "
                       f"({describe(e)}); nothing was played") from None
    return settings.path


@contextlib.contextmanager
def appdata_of(job):
    """APPDATA names the job's own folder for the length of the session, whatever the
    environment held, so the settings hand-off stays inside the runtime folder."""
    before = os.environ.get("APPDATA")
    os.environ["APPDATA"] = str(job.appdata)
    try:
        yield
    finally:
        if before is None:
            del os.environ["APPDATA"]
        else:
            os.environ["APPDATA"] = before


def show_odds(job):
    """What the session faces, exactly, before it starts."""
    odds = exact_odds.player_odds(exact_odds.load_odds(), job, job.base_unit, job.progression)
    if isinstance(odds, str):
        field("exact odds", f"none: {odds}")
        return
    field("exact odds", f"won {100 * odds.won:.2f}%, lost {100 * odds.lost:.2f}%, table limit "
                        f"{100 * odds.table_limit:.2f}%, tied {100 * odds.tied:.2f}% (fair wheel)")
    field("expected", f"{odds.bets:.1f} bets, about {Spindrel.format_time(round(odds.seconds))} at "
                      f"the table, a loss of {money(odds.loss)} {job.currency}")


def _words(progression):
    # The plan as read: " 2, ,3" is 2,3, and a blank one is none.
    return ",".join(map(str, progression)) or "(none)"


def _live_chance(job):
    """The chance from each round's state: exact, bounded or estimated, each round afresh."""
    try:
        odds = exact_odds.load_odds()
    except JobError:
        return None
    return live_chance.LiveChance(odds, job.base_unit, job.balance, job.goal, job.loss,
                                  job.progression, exact_odds.street_limit(job.casino, job.table),
                                  job.max_states, seed=job.seed)


def run(job):
    # Before the first call to the table: a host module without a name the engine calls would
    # otherwise fail the session where the engine first calls it, after the money is played.
    try:
        check_host.require_host()
    except check_host.HostIncomplete as e:
        raise Refused(f"{e}; nothing was played (python -m refhost check-host)") from None
    if getattr(job, "screen", False):
        from ..screen import screen_play
        return screen_play.run(job, _run)
    return _run(job)


def _clock_words(job):
    if getattr(job, "screen", False):
        return f"on the screen, wall clock, betting {job.round_seconds:g} s a round"
    return f"{'real' if job.real_time else 'virtual'} clock"


def _run(job):
    section("play", f"{job.casino} {job.table}, {_clock_words(job)}")
    field("stake", f"base unit {job.base_unit} per street on 9 streets, progression "
                   f"{_words(job.progression)}, then doubling")
    field("limits", f"balance {money(job.balance)} {job.currency}, goal +{money(job.goal)}, "
                    f"loss limit {money(job.loss)}")
    show_odds(job)
    settings = write_settings(job)
    engine = load_engine()
    host = Spindrel.current_host()
    table = Spindrel.get_table(job.casino, job.table)
    table.account_balance = job.balance
    first_round = len(table.rounds)
    saved_before, sent_before, graphs_before = len(host.saved), len(host.sent), len(host.graphs)
    host.begin_session(caption=f"progression {_words(job.progression)}, then doubling",
                       progression=job.progression)

    print()
    chance = _live_chance(job)
    print(ROUND_HEADER + (live_chance.HEADER if chance else ""))

    def on_round(record):
        line = format_round(record, refused=False)
        if chance:
            line += live_chance.text(chance.after(record.stake if record.won is not None else None,
                                                  record.won))
        # The refused clicks last, so that the columns stay in line.
        print(line + (f"  ({record.rejected} clicks refused)" if record.rejected else ""))
    table.on_round = on_round
    engine.time = host.clock
    opens = getattr(table, "open", None)     # a table on the screen starts its rounds now
    if opens is not None:
        opens()
    started = time.perf_counter()
    try:
        with appdata_of(job):
            engine.Tollgrave_Strategy(job.casino, job.table, job.currency, job.base_unit,
                                      job.balance, job.goal, job.loss, 0, job.to_addr,
                                      job.host_version, job.live_chart)
    except KeyboardInterrupt:
        raise Interrupted(_kept(host, saved_before, sent_before, graphs_before)) from None
    except Exception as e:  # the engine catches nothing; say what ended it
        raise JobError(_failed(e) + _kept(host, saved_before, sent_before, graphs_before)) from e
    finally:
        engine.time = time
        closes = getattr(table, "close", None)  # the last round read off the screen first
        if closes is not None:
            closes()
        table.on_round = None
    elapsed = time.perf_counter() - started

    saved = host.saved[saved_before:]
    if "record" in host.faults:
        others = [f"nor its {what} ({words})" for what, words in host.faults.items()
                  if what != "record"]
        raise JobError(f"the session's record could not be saved ({host.faults['record']})"
                       + "".join(f", {other}" for other in others)
                       + _kept(host, saved_before, sent_before, graphs_before))
    if not saved:
        raise JobError("the session ended without saving its record")
    record = host.records.session(saved[-1])
    rounds = table.rounds[first_round:]
    bets = sum(1 for r in rounds if r.won is not None)
    wins = sum(1 for r in rounds if r.won)
    floor = job.balance - job.loss
    reason = note_why_stopped(host.records, record, base_unit=job.base_unit,
                              progression=job.progression, initial_balance=job.balance,
                              goal=job.goal, max_loss=job.loss, street_limit=table.limit,
                              on_note_failed=lambda e: host.fault("note of why it stopped", e))
    print()
    field("result", f"{record['result']} after {bets} bets ({wins} won) in {len(rounds)} rounds")
    field("stopped", reason or "the host cannot tell why from the session's balances")
    field("balance", f"{money(record['final_balance'])} {job.currency} "
                     f"(start {money(job.balance)}, goal {money(job.balance + job.goal)}, "
                     f"floor {money(floor)})")
    field("time", f"{record['total_time']} at the table ({elapsed:.1f} s here)")
    same = abs(table.account_balance - float(record["final_balance"])) < 0.005
    field("table", f"account {money(table.account_balance)}, "
                   + ("the same as the session's" if same else
                      f"not the session's ({len(table.rejected)} clicks refused)"))
    emptied = settings.exists() and settings.stat().st_size == 0
    field("settings", f"{short(settings)} " + ("read and emptied by the engine" if emptied
                                                else "not emptied"))

    job.session = record
    job.files["settings"] = short(settings)
    job.files["records"] = (f"{short(host.database_path)} (session #{record['id']}, "
                            f"{host.records.series_counts().get(record['id'], 0)} balance "
                            f"series)")
    for how, where in host.sent[sent_before:]:
        job.files["report e-mail"] = (short(where) if how == "outbox"
                                      else f"sent to the SMTP server {where}")
    for graph in host.graphs[graphs_before:]:
        if graph.png_path is not None:
            job.files["balance chart"] = short(graph.png_path)
    lost = [f"its {what} could not be written ({words})" for what, words in host.faults.items()]
    if lost:
        raise JobError(f"session #{record['id']} is saved, but " + " and ".join(lost)
                       + _kept(host, saved_before, sent_before, graphs_before, record=False))
    return record


def _failed(error):
    gui = sys.modules.get("pyautogui")      # the engine's, loaded with it
    if gui is not None and isinstance(error, gui.FailSafeException):
        return "the session was stopped: the mouse went into a corner of the screen"
    return f"the live session failed: {type(error).__name__}: {error}"


def _kept(host, saved_before, sent_before, graphs_before, record=True):
    """What of the session was kept, for the line that says why the job stopped: "; kept: ..."."""
    kept = []
    if record:
        kept += [f"session #{n}" for n in host.saved[saved_before:]]
    for how, where in host.sent[sent_before:]:
        kept.append(f"the report in {short(where)}" if how == "outbox"
                    else f"the report sent to {where}")
    kept += [f"the chart {short(g.png_path)}" for g in host.graphs[graphs_before:]
             if g.png_path is not None]
    if kept:
        return f"; kept: {', '.join(kept)}"
    return "; nothing of it was kept" if record else ""
