"""The main job as a user runs it: python -m refhost, end to end, and its refusal of bad options."""
import email
import email.policy
import os
import re
import sqlite3

import pytest

import tollgrave_odds
from main_job_testing import refhost
from refhost.cli import build_parser

ARGS = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4",
        "--loss", "20", "--progression", "2,3", "--seed", "4"]


def play_section(out):
    text = out.split("== play", 1)[1].split("== plan", 1)[0]
    return re.sub(r"\(\d+\.\d s here\)", "", text)


@pytest.fixture(scope="module")
def two_runs(tmp_path_factory):
    runtime = tmp_path_factory.mktemp("runtime")
    runs = [refhost(*ARGS, "--runtime", str(runtime)) for _ in range(2)]
    for run in runs:
        assert run.returncode == 0, run.stderr
    return runtime, runs


def test_the_default_command_installs_plays_and_plans(two_runs):
    runtime, (run, _) = two_runs
    out = run.stdout
    summary = re.search(r"result +(Won|Lost|Table Limit|Tied) after (\d+) bets", out)
    balance = re.search(r"balance +([\d,.]+) EUR \(start 30\.00, goal 34\.00, floor 10\.00\)", out)
    assert summary and balance, out
    stopped = {"Won": "the goal was reached", "Lost": "the next stake",
               "Table Limit": "the next stake per street", "Tied": "no bet"}[summary.group(1)]
    assert re.search(rf"^  stopped +{stopped}\b", out, re.M), out
    assert "the same as the session's" in out
    assert "read and emptied by the engine" in out
    rounds = re.findall(r"^ +\d+ +\d+ +(?:\d+|-) +[\d.]+ +(?:won|lost) +[\d.]+"
                        r" +([\d.]+)% +([\d.]+)% +([\d.]+)% +([\d.]+)%$", out, re.M)
    assert len(rounds) == int(summary.group(2))
    # after each round the exact chance from there; after the last, the result itself is certain
    for chances in rounds:
        assert sum(map(float, chances)) == pytest.approx(100, abs=0.03)
    result = ["Won", "Lost", "Table Limit", "Tied"].index(summary.group(1))
    assert rounds[-1][result] == "100.00"

    with sqlite3.connect(runtime / "host-data" / "spindrel.sqlite3") as con:
        sessions = con.execute("SELECT id, casino, strategy, base_unit, initial_balance, goal, "
                               "final_balance, result, progression FROM sessions ORDER BY id"
                               ).fetchall()
        series = con.execute("SELECT session_id, length FROM balance_series "
                             "ORDER BY id").fetchall()
    first = sessions[0]
    assert first[1:6] == ("Evolution", "Tollgrave", 0.5, 30, 4)
    assert f"{first[6]:,.2f}" == balance.group(1) and first[7] == summary.group(1)
    assert first[8] == "2,3", "the record shows the plan played"
    assert [s for s, _ in series[:2]] == [first[0], first[0]]
    assert series[0][1] == series[1][1] == int(summary.group(2)) + 1

    mail = email.message_from_bytes((runtime / "host-data" / "outbox" / "report-0001.eml")
                                    .read_bytes(), policy=email.policy.default)
    assert mail["Subject"] == f"Tollgrave session on Evolution Auto: {summary.group(1)}"
    assert mail["To"] == "player@example.org"

    for png in ("Tollgrave-balance-001.png", "Tollgrave-plan-001.png", "Tollgrave-final-balance-001.png",
                "Tollgrave-chance-map-001.png"):
        assert (runtime / "host-data" / "charts" / png).read_bytes()[:4] == b"\x89PNG"
        assert png in out

    player, engine = out.split("== plan", 1)[1].split("== the engine's built-in planning model", 1)
    # the player's plan leads: the progression 2,3 at the table's limit, per base unit of the table
    limit = 500
    rows = re.findall(r"^ +(0\.1|0\.5|1|5) +([\d.]+)% +([\d.]+)% +([\d.]+)% +([\d.]+)% +([\d.]+)% +"
                      r"([\d.]+)% +([\d.]+)%(  <- recommended)?$", player, re.M)
    assert [unit for unit, *_ in rows] == ["0.1", "0.5", "1"]
    for unit, won, lost, lim, tied, above, at, below, _ in rows:
        want = tollgrave_odds.session_odds(float(unit), 30, 4, 20, [2, 3], limit)
        assert won == f"{100 * want.won:.2f}" and lost == f"{100 * want.lost:.2f}"
        assert sum(map(float, (won, lost, lim, tied))) == pytest.approx(100, abs=0.03)
        assert sum(map(float, (above, at, below))) == pytest.approx(100, abs=0.03)
    # base unit 5: a first stake of 45 passes the loss floor at once, so it never bets
    assert re.search(r"^ +5 +never bets: the first stake 45.00 is more than the loss limit 20.00", player, re.M)
    [best] = [(unit, won) for unit, won, *_, mark in rows if mark]
    assert best[1] == max((won for _, won, *_ in rows), key=float)
    assert re.search(rf"recommended +base unit {best[0]} for your progression \({best[1]}% chance", player)
    assert re.search(r"your plan +base unit 0.5, progression 2,3: [\d.]+% chance of reaching the goal \(exact\)",
                     player)
    assert re.search(r"ceiling +your plan [\d.]+% · best plan searched [\d.]+% · ceiling for a goal of "
                     r"\+4\.00 and a loss limit of 20\.00 \(fair wheel, nine-street bets the chips make\) "
                     r"[\d.]+%", player)
    money_rows = re.findall(r"^ +(0\.1|0\.5|1) +([\d.]+) +([\d.]+) +([\d.]+) +([\d.]+) +([\d.]+) +[\d.]+ +"
                            r"\d+:\d\d:\d\d +[\d.]+", player, re.M)
    assert [unit for unit, *_ in money_rows] == ["0.1", "0.5", "1"]
    assert re.search(r"chance map +20 goals x 20 loss limits, 400 exact, in [\d.]+ m?s$", player, re.M)

    # then the engine's own model, each estimate beside its exact value
    plan = re.findall(r"^ +(0\.1|0\.5|1|5) +(?:([\d.]+)%|-) ", engine, re.M)
    assert [unit for unit, _ in plan] == ["0.1", "0.5", "1", "5"]
    assert plan[-1][1] == "", "a base unit above the goal is not simulated"
    exact = dict(re.findall(r"^ +(0\.1|0\.5|1) +[\d.]+% +[\d.]+ to +[\d.]+ +([\d.]+)%", engine, re.M))
    assert exact["0.5"] == f"{100 * tollgrave_odds.simulator_odds(0.5, 30, 4, 20).win:.2f}"
    best = re.search(r"model's best +base unit (0\.1|0\.5|1) \(exact chance ([\d.]+)% in the model\)", engine)
    assert best and best.group(2) == exact[best.group(1)] == max(exact.values(), key=float)
    assert re.search(r"engine's pick +base unit (0\.1|0\.5|1) \(\d+\.\d\d% by "
                     r"Tollgrave_Optimal_Base_Unit\): ", engine)
    assert re.search(r"exact odds +won [\d.]+%, lost [\d.]+%, table limit [\d.]+%, tied [\d.]+%",
                     play_section(out))


def test_the_same_seed_plays_the_same_session_and_installs_once_per_run(two_runs):
    runtime, (first, second) = two_runs
    assert play_section(first.stdout) == play_section(second.stdout)
    def plan_section(out):
        return re.sub(r"in [\d.]+ m?s$", "", out.split("== plan", 1)[1].split("== files")[0], flags=re.M)
    assert plan_section(first.stdout) == plan_section(second.stdout)
    page = (runtime / "ui" / "index.html").read_text()
    assert page.count('<option value="Tollgrave">Tollgrave</option>') == 1
    assert (runtime / "host-data" / "outbox" / "report-0002.eml").exists()


def test_history_lists_the_sessions_newest_first_with_their_files(two_runs):
    runtime, runs = two_runs
    run = refhost("history", "--runtime", str(runtime))
    assert run.returncode == 0, run.stderr
    heads = re.findall(r"^  #(\d+)  \S+ \S+  Evolution Auto  (\S+(?: Limit)?)$", run.stdout, re.M)
    assert [n for n, _ in heads] == ["2", "1"]
    results = [re.search(r"result +(\S+(?: Limit)?) after", r.stdout).group(1) for r in runs]
    assert [result for _, result in heads] == results[::-1]
    newest = run.stdout.split("  #1 ", 1)[0]
    data = runtime / "host-data"
    for line in (f"chart       {data / 'charts' / 'Tollgrave-balance-002.png'}",
                 f"report      {data / 'outbox' / 'report-0002.eml'}",
                 "series      2 balance series"):
        assert line in newest, run.stdout
    assert re.search(r"balance +[\d.]+ \(start 30\.00, goal \+4\.00\), base unit 0\.5", newest)
    assert re.search(r"stopped +\S", newest)
    last = refhost("history", "--last", "1", "--runtime", str(runtime))
    assert "#2 " in last.stdout and "#1 " not in last.stdout and "the newest 1 shown" in last.stdout


@pytest.mark.parametrize("args, message", [
    (["--goal", "-5"], "--goal must be more than 0"),
    (["--loss", "0"], "--loss must be more than 0"),
    (["--balance", "abc"], "--balance must be a number written in plain digits"),
    (["--goal", "10000000000000000000"],
     "--goal must be more than 0 and at most 1,000,000,000,000, not 10000000000000000000"),
    # What float() takes and a player does not type: refused, as the web host refuses them.
    *[(["--base-unit", text], f"--base-unit must be a number written in plain digits, such as "
                              f"20 or 4.20, not {text!r}")
      for text in ("nan", "inf", "1e3", "1e-9", " 5", "5_0", "\u0663", "0x10")],
    (["--balance", "1e300", "--loss", "1"], "--balance must be a number written in plain digits"),
    (["--progression", "2,x"], "the progression '2,x' is not whole numbers separated by commas"),
    (["--progression", "2.5"], "the progression '2.5' is not whole numbers"),
    (["--progression", "1_0"], "the progression '1_0' is not whole numbers"),
    (["--progression", "2,-1"], "every multiplier of the progression must be from 1 to 1000 "
                                "(not -1)"),
    (["--progression", "0"], "must be from 1 to 1000 (not 0); a stake of 0 never ends"),
    (["--progression", "2,0,3"], "must be from 1 to 1000 (not 0)"),
    (["--progression", "2,5000"], "must be from 1 to 1000 (not 5000)"),
    (["--progression", "2," * 31], "the progression has 31 multipliers; at most 30"),
    (["--table", "Nowhere"], "unknown table Evolution/Nowhere"),
    (["--casino", "Stake_us"], "unknown table Stake_us/Lightning"),
    (["--currency", "USD"], "--currency USD is not the currency of Evolution Lightning (EUR)"),
    (["--base-unit", "0.3"], "--base-unit 0.3 cannot be laid"),
    (["--loss", "500"], "--loss 500 is more than the balance 100"),
    (["--to", "player@example.org\nBcc: all@example.org"], "--to must be one line"),
    (["--to", "player"], "--to must be one e-mail address such as player@example.org"),
    (["--to", ""], "--to must be one e-mail address"),
    (["--to", "Player <player@example.org>"], "--to must be one e-mail address"),
    (["--smtp", "localhost"], "--smtp: an SMTP server is written host:port"),
    (["--smtp", "127.0.0.1:99999"], "--smtp: an SMTP port is 1 to 65535, not 99999"),
    (["--smtp", "127.0.0.1:0"], "--smtp: an SMTP port is 1 to 65535, not 0"),
    (["--smtp", "mail..example.org:25"],
     "--smtp: 'mail..example.org' is not a host name or an IP address (in 'mail..example.org:25')"),
    (["--smtp=-relay:25"], "--smtp: '-relay' is not a host name or an IP address"),
    (["--base-unit", "0.001"], "--base-unit 0.001 is not a whole number of cents"),
    (["--balance", "100.004"], "--balance 100.004 is not a whole number of cents"),
    (["--goal", "0.005"], "--goal 0.005 is not a whole number of cents"),
    (["--table", "Auto", "--base-unit", "0.01"], "--base-unit 0.01 cannot be laid with the chips"),
    (["--seed", "x"], "argument --seed: invalid int value"),
    (["replay"], "unrecognized arguments: replay"),
    (["history", "--last", "0"], "argument --last: must be 1 or more"),
])
def test_bad_options_get_one_line_and_status_2(args, message, tmp_path):
    run = refhost(*args, "--runtime", str(tmp_path))
    assert run.returncode == 2
    assert run.stdout == ""
    assert run.stderr.count("\n") == 1 and message in run.stderr, run.stderr
    assert not any(tmp_path.iterdir()), "nothing is set up for a refused run"


@pytest.mark.parametrize("command", ["play", "plan"])
def test_a_bad_smtp_server_in_the_environment_is_refused_like_the_option(command, tmp_path):
    run = refhost(command, "--runtime", tmp_path, env={**os.environ, "TOLLGRAVE_SMTP": "garbage"})
    assert (run.returncode, run.stdout) == (2, "")
    assert run.stderr == ("refhost: error: TOLLGRAVE_SMTP: an SMTP server is written host:port, "
                          "not 'garbage'\n")
    assert not any(tmp_path.iterdir())


def test_help_lists_the_commands_and_tables():
    run = refhost("--help")
    assert run.returncode == 0
    assert "install|play|plan" in run.stdout and "Evolution/Auto" in run.stdout


# The amounts stay text until the plan rule reads them.
@pytest.mark.parametrize("args, command, seed, goal", [
    ([], "all", None, "20"),
    (["play", "--seed", "7"], "play", 7, "20"),
    (["--seed", "7", "plan", "--goal", "5"], "plan", 7, "5"),
    (["--goal", "5", "install"], "install", None, "5"),
])
def test_options_before_and_after_the_command_are_kept(args, command, seed, goal):
    opts = build_parser().parse_args(args)
    assert (opts.command, opts.seed, opts.goal, opts.balance) == (command, seed, goal, "100")
