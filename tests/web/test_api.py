"""The web host's JSON API, as the page uses it: a session through the settings hand-off to its
record, one session at a time, and every refusal (bad documents and arguments, foreign Host or
Origin, oversized bodies) leaving the settings file and the records as they were."""
import email
import email.policy
import json
import subprocess
import sys
import threading

import pytest
import tollgrave_odds

from disk_faults import fill
from web_host_testing import WebHost
from web_testing import ENDED, START, TOLLGRAVE, read_events, save, start, wait_for_state

JSON = {"Content-Type": "application/json"}


def settings_left(web_host):
    """The settings file's bytes and every other file in its folder (temporary files)."""
    folder = web_host.settings_path.parent
    return web_host.settings_path.read_bytes(), sorted(p.name for p in folder.iterdir())


def test_a_session_waits_for_the_settings_plays_and_keeps_its_record(web_host, client):
    web_host.settings_path.write_text("")
    answer = start(client, seed=11)
    assert answer.status_code == 202, answer.text
    number = answer.json()["id"]
    assert answer.json()["state"] == "waiting_for_settings"
    waiting = client.get(f"/api/sessions/{number}").json()
    assert (waiting["state"], waiting["result"], waiting["rounds"]) == \
        ("waiting_for_settings", None, [])

    saved = save(client, TOLLGRAVE)
    assert saved.status_code == 200, saved.text
    assert saved.json() == {"document": TOLLGRAVE, "progression": [2, 3], "released": [number]}
    done = wait_for_state(client, number, ENDED)
    assert done["state"] == "done", done["error"]

    [row] = [r for r in web_host.saved()[0] if r["id"] == done["record"]["id"]]
    fields = ("date", "casino", "strategy", "base_unit", "initial_balance", "goal",
              "final_balance", "result", "total_time", "table_name", "stop_reason")
    assert {k: row[k] for k in fields} == {k: done["record"][k] for k in fields}
    assert (row["casino"], row["table_name"], row["strategy"]) == \
        ("Evolution", "Lightning", "Tollgrave")
    assert done["result"] == row["result"] and done["balance"] == row["final_balance"]
    assert done["stop_reason"] == row["stop_reason"] and done["stop_reason"]
    assert done["progression"] == [2, 3] and done["seed"] == 11
    exact = tollgrave_odds.session_odds(1, 100, 10, 50, [2, 3], 1000)
    assert done["odds"] == {name: getattr(exact, name) for name in (
        "won", "lost", "table_limit", "tied", "expected_bets", "expected_balance", "states")}
    rounds = done["rounds"]
    assert len(rounds) == done["rounds_played"] >= 1
    assert rounds[-1]["balance"] == done["balance"], "the table and the session agree"
    assert done["bets"] == sum(1 for r in rounds if r["won"] is not None)

    record = client.get(done["links"]["record"]).json()
    series = [points for sid, points in web_host.saved()[1] if sid == row["id"]]
    assert [record["spins"], record["balances"]] == series
    mail = email.message_from_bytes(client.get(done["links"]["mail"]).content,
                                    policy=email.policy.default)
    assert mail["Subject"] == f"Tollgrave session on Evolution Lightning: {done['result']}"
    chart = client.get(done["links"]["chart"])
    assert chart.headers["content-type"] == "image/png" and chart.content[:4] == b"\x89PNG"

    # The stream tells the same story: its chart points are the saved series, its rounds the
    # session's, and it ends once the session is done.
    events = read_events(client, number)
    states = [e["session"]["state"] for e in events if e["type"] == "state"]
    assert states == ["waiting_for_settings", "playing", "done"]
    xs, ys = [], []
    for e in events:
        if e["type"] == "chart":
            xs[e["start"]:], ys[e["start"]:] = e["xs"], e["ys"]
    assert [xs, ys] == [record["spins"], record["balances"]]
    assert [e["round"] for e in events if e["type"] == "round"] == rounds
    assert sum(e["type"] == "draw" for e in events) >= 2
    assert events[-1]["type"] == "end"
    # A session that waited is released by the document, which the engine leaves in the file.
    assert client.get("/api/settings").json() == {"document": TOLLGRAVE, "progression": [2, 3],
                                                  "base_unit": None}


def test_a_second_start_is_refused_while_one_runs_even_when_both_come_at_once(web_host, client):
    web_host.settings_path.write_text("")
    records_before = web_host.saved()
    barrier = threading.Barrier(2)
    answers = []

    def start_one(table):
        with web_host.client() as own:
            barrier.wait()
            answers.append(start(own, table=table))

    # On two tables: the host's sessions share one settings file, one engine clock and the
    # records, so one session plays at a time on the whole host.
    workers = [threading.Thread(target=start_one, args=(t,)) for t in ("Lightning", "Auto")]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert sorted(a.status_code for a in answers) == [202, 409]
    started = next(a for a in answers if a.status_code == 202).json()
    refused = next(a for a in answers if a.status_code == 409).json()
    assert refused["id"] == started["id"]
    assert "one session plays at a time" in refused["error"]

    again = start(client)
    assert again.status_code == 409 and again.json()["id"] == started["id"]
    table = client.get(f"/api/sessions/{started['id']}").json()["table"]
    assert again.json()["error"].startswith(
        f"session {started['id']} is waiting for settings on Evolution {table}; one session "
        f"plays at a time")

    # Stopped in the hand-off, the session ends at once and saves nothing.
    assert client.post(f"/api/sessions/{started['id']}/stop").status_code == 202
    assert wait_for_state(client, started["id"], ENDED)["state"] \
        == "cancelled"
    assert web_host.saved() == records_before
    assert client.post(f"/api/sessions/{started['id']}/stop").status_code == 409
    assert web_host.settings_path.read_bytes() == b""


@pytest.mark.parametrize("text, progression", [
    ("2,4,6", [2, 4, 6]), (" 2 , 4 ,6 ", [2, 4, 6]), ("2,,4,", [2, 4]), ("", []),
])
def test_a_document_is_written_as_the_engine_reads_it(web_host, client, text, progression):
    document = {"strategy": "Tollgrave", "Tollgrave_progs": text, "note": "é \u2603"}
    answer = save(client, document)
    assert answer.status_code == 200, answer.text
    assert answer.json()["progression"] == progression
    written = web_host.settings_path.read_bytes()
    assert written.isascii(), "any platform encoding reads it the same"
    assert client.get("/api/settings").json() == {"document": document,
                                                  "progression": progression, "base_unit": None}
    assert settings_left(web_host)[1] == ["form_data.txt"]


def test_a_base_unit_the_chips_make_is_kept_as_saved(web_host, client):
    # Not one of the table's five suggestions, yet laid with its chips: a reload restores it.
    document = {"strategy": "Tollgrave", "Tollgrave_progs": "2,3", "table": "Lightning",
                "base_unit": "4.2", "initial_balance": "500", "goal": "50", "max_loss": "200"}
    answer = save(client, document)
    assert answer.status_code == 200, answer.text
    assert (answer.json()["base_unit"], answer.json()["goal"]) == (4.2, 50)
    assert client.get("/api/settings").json() == {
        "document": document, "progression": [2, 3], "base_unit": 4.2, "initial_balance": 500,
        "goal": 50, "max_loss": 200}


def test_a_start_plays_the_forms_plan_only_once_it_is_saved(web_host, client):
    assert save(client, TOLLGRAVE).status_code == 200
    before = client.get("/api/sessions").json()
    for unsaved in ("2,4", ""):
        answer = start(client, progression=unsaved)
        assert answer.status_code == 409
        assert {k: answer.json()[k] for k in ("field", "code")} == \
            {"field": "Tollgrave_progs", "code": "not_saved"}
        assert "save the settings" in answer.json()["error"]
        assert client.get("/api/sessions").json() == before, "no session is created"
    # With no settings saved at all, the form's plan is not saved either.
    web_host.settings_path.write_text("")
    assert start(client, progression="2,3").status_code == 409
    assert client.get("/api/sessions").json() == before
    # The same plan, however it is spaced, is the saved one.
    assert save(client, TOLLGRAVE).status_code == 200
    answer = start(client, progression=" 2, ,3")
    assert answer.status_code == 202, answer.text
    done = wait_for_state(client, answer.json()["id"], ENDED)
    assert {k: done[k] for k in ("state", "progression", "base_unit", "goal", "max_loss")} == \
        {"state": "done", "progression": [2, 3], "base_unit": 1, "goal": 10, "max_loss": 50}
    assert done["record"]["progression"] == "2,3", "the record shows the plan played"
    [row] = [r for r in web_host.saved()[0] if r["id"] == done["record"]["id"]]
    assert row["progression"] == "2,3"
    assert done["rounds_played"] == len(done["rounds"]) > 0
    # A file written by hand that the rule refuses is no saved plan: nothing starts from it.
    web_host.settings_path.write_text('{"Tollgrave_progs": "2,0"}')
    assert client.get("/api/settings").json()["progression"] is None
    assert start(client, progression="2").json()["code"] == "not_saved"
    # A progression the rule refuses is a bad request, not an unsaved one.
    answer = start(client, progression="2,0")
    assert (answer.status_code, answer.json()["code"]) == (400, "below_one")


BAD_DOCUMENTS = [
    pytest.param(b"not json", "not JSON", id="not-json"),
    pytest.param(b"\xff\xfe{}", "UTF-8", id="not-utf-8"),
    pytest.param(b'["2,3"]', "must be a JSON object", id="array"),
    pytest.param(b'{"Tollgrave_progs": 23}', "'Tollgrave_progs' must be text, not a number",
                 id="number"),
    pytest.param(b'{"Tollgrave_progs": "2", "x": null}', "'x' must be text, not null",
                 id="null-field"),
    pytest.param(b'{"strategy": "Tollgrave"}', "no Tollgrave_progs", id="no-progression"),
    pytest.param(b'{"Tollgrave_progs": "2.5"}', "not whole numbers", id="decimal"),
    pytest.param(b'{"Tollgrave_progs": "2,x"}', "not whole numbers", id="letter"),
    pytest.param(b'{"Tollgrave_progs": "2,0"}', "from 1 to 1000 (not 0)", id="zero"),
    pytest.param(b'{"Tollgrave_progs": "-1"}', "from 1 to 1000 (not -1)", id="negative"),
    pytest.param(b'{"Tollgrave_progs": "1_0"}', "not whole numbers", id="underscore"),
    # More digits than int() reads from text, well within the size cap.
    pytest.param(b'{"Tollgrave_progs": "' + b"9" * 5000 + b'"}', "(not 999999999...)",
                 id="thousands-of-digits"),
    pytest.param(b'{"Tollgrave_progs": "2", "goal": "' + b"9" * 5000 + b'"}',
                 "goal must be more than 0 and at most", id="amount-of-thousands-of-digits"),
    pytest.param(b'{"Tollgrave_progs": "2", "base_unit": "0.3", "table": "Lightning"}',
                 "base_unit 0.3 cannot be laid with the chips", id="base-unit-no-chips"),
    pytest.param(b'{"Tollgrave_progs": "2", "base_unit": "4.205"}',
                 "base_unit 4.205 is not a whole number of cents", id="base-unit-cents"),
    pytest.param(b'{"Tollgrave_progs": "2", "goal": "1e3"}', "goal must be a number written",
                 id="goal-exponent"),
    pytest.param(b'{"Tollgrave_progs": "2", "initial_balance": "10", "max_loss": "20"}',
                 "max_loss 20 is more than the balance 10", id="loss-above-balance"),
    pytest.param(b'{"Tollgrave_progs": "2", "table": "Nowhere"}', "no table", id="table"),
    pytest.param(b'{"Tollgrave_progs": "2", "Tollgrave_progs": "3"}', "more than once",
                 id="duplicate"),
    pytest.param(b'{"Tollgrave_progs": "\\ud800"}', "lone surrogate", id="surrogate"),
    # Within the size cap, yet past what the JSON decoder takes: digits of one int, nesting.
    pytest.param(b'{"Tollgrave_progs": "2", "x": ' + b"1" * 5000 + b"}", "not JSON",
                 id="long-number"),
    pytest.param(b"[" * 5000, "not JSON", id="deep-nesting"),
]


@pytest.mark.parametrize("body, message", BAD_DOCUMENTS)
def test_a_bad_document_is_refused_and_the_file_left_as_it_was(web_host, client, body,
                                                               message):
    assert save(client, TOLLGRAVE).status_code == 200
    before = settings_left(web_host)
    answer = client.post("/api/settings", content=body, headers=JSON)
    assert answer.status_code == 400
    assert message in answer.json()["error"]
    assert settings_left(web_host) == before


def test_only_json_is_taken(web_host, client):
    before = settings_left(web_host)
    answer = client.post("/api/settings", content=b'{"Tollgrave_progs": "2"}',
                         headers={"Content-Type": "text/plain"})
    assert answer.status_code == 415
    assert settings_left(web_host) == before


BAD_STARTS = [
    pytest.param({"table": "Nowhere"}, "no table Evolution Nowhere", id="unknown-table"),
    pytest.param({"casino": "Stake_us"}, "no table Stake_us Lightning", id="refused-casino"),
    pytest.param({"base_unit": -1}, "base_unit must be more than 0", id="negative"),
    pytest.param({"goal": True}, "goal must be a number", id="bool"),
    pytest.param({"goal": "20"}, "goal must be a number", id="text-amount"),
    pytest.param({"goal": 10**19}, "at most 1,000,000,000,000", id="absurd"),
    pytest.param({"max_loss": 200}, "more than the balance", id="loss-above-balance"),
    pytest.param({"base_unit": 0.3}, "cannot be laid with the chips", id="no-chips"),
    pytest.param({"base_unit": 0.001}, "base_unit 0.001 is not a whole number of cents",
                 id="part-of-a-cent"),
    pytest.param({"initial_balance": 100.004}, "initial_balance 100.004 is not a whole number "
                 "of cents", id="balance-part-of-a-cent"),
    pytest.param({"currency": "USD"}, "plays in EUR, not USD", id="currency"),
    pytest.param({"to_addr": "me@example.org\nBcc: x@y.z"}, "one e-mail address",
                 id="header-injection"),
    pytest.param({"to_addr": "nobody"}, "is not an e-mail address", id="not-an-address"),
    # Texts on which the header parser itself fails, with errors other than its own.
    pytest.param({"to_addr": "a@["}, "is not an e-mail address", id="open-domain-literal"),
    pytest.param({"to_addr": ".@[ "}, "is not an e-mail address", id="dot-domain-literal"),
    pytest.param({"goal": 10**400}, "at most 1,000,000,000,000", id="beyond-float"),
    pytest.param({"seed": -1}, "seed must be a whole number", id="seed"),
    pytest.param({"number": [2, 3]}, "unknown argument 'number'", id="unknown-argument"),
    pytest.param({"max_loss": None}, "max_loss must be a number", id="null"),
]


@pytest.mark.parametrize("changes, message", BAD_STARTS)
def test_a_bad_start_is_refused_before_a_session_exists(client, changes, message):
    before = client.get("/api/sessions").json()
    answer = start(client, **changes)
    assert answer.status_code == 400
    assert message in answer.json()["error"]
    assert client.get("/api/sessions").json() == before


def test_a_start_needs_its_arguments(client):
    answer = client.post("/api/sessions", json={"table": "Lightning"})
    assert answer.status_code == 400 and "missing argument 'base_unit'" in answer.json()["error"]


@pytest.mark.parametrize("body", [b"{", b"[" * 3000], ids=["cut-short", "deep-nesting"])
def test_a_start_that_is_not_json_is_refused(client, body):
    answer = client.post("/api/sessions", content=body, headers=JSON)
    assert answer.status_code == 400 and "not JSON" in answer.json()["error"]


def events_after(client, session_id, last_event_id):
    with client.stream("GET", f"/api/sessions/{session_id}/events",
                       headers={"Last-Event-ID": last_event_id}) as answer:
        assert answer.status_code == 200
        return [json.loads(line[len("data: "):]) for line in answer.iter_lines()
                if line.startswith("data: ")]


def test_a_stream_resumes_after_the_last_event_id_it_names(client):
    assert save(client, TOLLGRAVE).status_code == 200
    number = start(client).json()["id"]
    done = wait_for_state(client, number, ENDED)
    assert done["state"] == "done"
    every = read_events(client, number)
    assert len(every) > 3
    instance = done["instance"]
    assert events_after(client, number, f"{instance}-2".encode()) == every[3:]
    # An id that is no id of ours ("\xb2" is a superscript two in the header's Latin-1, and
    # 4,301 digits are past what int() reads) reads the stream from its start, as a first
    # connection does.
    for last in (b"x", b"\xb2", b"", b"2", b"9" * 4301, f"{instance}-{'9' * 4301}".encode()):
        assert events_after(client, number, last) == every, last[:20]
    # An id of another run of the server is never resumed here: the session is not that one.
    answer = client.get(f"/api/sessions/{number}/events",
                        headers={"Last-Event-ID": f"0{instance}-2"})
    assert answer.status_code == 409 and answer.json()["instance"] == instance


@pytest.mark.parametrize("path", [
    "/api/sessions/" + "1" * 5000, "/api/sessions/" + "1" * 5000 + "/events",
    "/api/records/" + "7" * 4301, "/api/sessions/" + "1" * 19 + "/stop",
])
def test_an_id_of_thousands_of_digits_is_no_session(client, path):
    answer = client.request("POST" if path.endswith("/stop") else "GET", path)
    assert answer.status_code == 404
    assert len(answer.json()["error"]) < 100


FOREIGN = [
    pytest.param("GET", "/", {"Host": "tollgrave.example:{port}"}, id="rebound-name"),
    pytest.param("GET", "/api/sessions", {"Host": "127.0.0.1:1"}, id="other-port"),
    pytest.param("POST", "/api/settings", {"Origin": "http://tollgrave.example"},
                 id="other-site"),
    pytest.param("POST", "/api/sessions", {"Origin": "null"}, id="opaque-origin"),
    pytest.param("POST", "/api/settings", {"Origin": "http://127.0.0.1:{port}.example"},
                 id="lookalike-origin"),
]


@pytest.mark.parametrize("method, path, headers", FOREIGN)
def test_a_foreign_host_or_origin_is_refused(web_host, client, method, path, headers):
    assert save(client, TOLLGRAVE).status_code == 200
    before = settings_left(web_host), client.get("/api/sessions").json()
    headers = {k: v.format(port=web_host.port) for k, v in headers.items()}
    body = TOLLGRAVE if path == "/api/settings" else START
    answer = client.request(method, path, json=body if method == "POST" else None,
                            headers=headers)
    assert answer.status_code == 403
    assert answer.json()["error"].startswith("refused: ")
    assert (settings_left(web_host), client.get("/api/sessions").json()) == before


def test_its_own_names_are_taken(web_host, client):
    own = {"Host": f"localhost:{web_host.port}", "Origin": f"http://localhost:{web_host.port}"}
    assert client.post("/api/settings", json=TOLLGRAVE, headers=own).status_code == 200
    page = client.get("/", headers={"Host": f"localhost:{web_host.port}"})
    assert page.status_code == 200 and 'value="Tollgrave"' in page.text
    assert "default-src 'self'" in page.headers["content-security-policy"]


@pytest.mark.parametrize("chunked", [False, True], ids=["content-length", "chunked"])
def test_an_oversized_body_is_refused(web_host, client, chunked):
    assert save(client, TOLLGRAVE).status_code == 200
    before = settings_left(web_host)
    body = b'{"Tollgrave_progs": "2", "pad": "' + b"x" * 20_000 + b'"}'
    content = iter([body[i:i + 4096] for i in range(0, len(body), 4096)]) if chunked else body
    answer = client.post("/api/settings", content=content, headers=JSON)
    assert answer.status_code == 413
    assert "bytes" in answer.json()["error"]
    assert settings_left(web_host) == before


def test_files_are_served_by_session_id_only(client):
    for path in ("/api/sessions/999/mail", "/api/sessions/999/chart.png",
                 "/../host-data/spindrel.sqlite3", "/api/sessions/1/../../form_data.txt",
                 "/ui/index.html", "/api/sessions/x/record"):
        assert client.get(path).status_code == 404, path


@pytest.mark.parametrize("command", ["play", "serve"])
def test_the_runtime_folder_serves_one_job_while_the_server_runs(web_host, command):
    done = subprocess.run([sys.executable, "-m", "refhost", command, "--runtime",
                           str(web_host.runtime)] + (["--port", "0"] if command == "serve" else []),
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 2, done.stdout + done.stderr
    assert f"the runtime folder {web_host.runtime} is in use by another job (process " \
        in done.stderr


def test_settings_that_cannot_be_saved_on_a_full_disk_leave_the_saved_ones_and_the_page(
        small_disk):
    runtime = small_disk(2048) / "rt"
    host = WebHost(runtime, "--pace", "0")
    try:
        with host.client() as client:
            assert save(client, TOLLGRAVE).status_code == 200
            before = settings_left(host)
            filler = fill(runtime.parent)
            answer = save(client, {**TOLLGRAVE, "Tollgrave_progs": "5,7"})
            assert answer.status_code == 507
            assert answer.json()["error"] == ("the settings cannot be saved (the disk is full); "
                                              "the ones saved before stay")
            assert settings_left(host) == before
            assert client.get("/").status_code == 200
            filler.unlink()
            assert save(client, {**TOLLGRAVE, "Tollgrave_progs": "5,7"}).status_code == 200
    finally:
        host.close()


def test_a_session_sends_the_exact_chance_from_where_it_stands_after_each_round(client):
    assert save(client, TOLLGRAVE).status_code == 200
    number = start(client, seed=5).json()["id"]
    done = wait_for_state(client, number, ENDED)
    assert done["state"] == "done", done["error"]
    chances = [e for e in read_events(client, number) if e["type"] == "chance"]
    assert chances and all(0 <= c["won"] <= 1 and c["method"] == "exact" for c in chances)
    assert [c["round"] for c in chances] == \
        [0] + [r["round"] for r in done["rounds"]][:len(chances) - 1]
    plan = (1, 100, 10, 50, [2, 3], 1000)
    assert chances[0]["won"] == tollgrave_odds.session_odds(*plan).won
    # After the first bet: the ledger the table paid, solved from there.
    first = next(r for r in done["rounds"] if r["won"] is not None)
    after = next(c for c in chances if c["round"] == first["round"])
    balance = first["balance"]
    start_state = (balance, balance, -1) if first["won"] else (balance, 100, 0)
    want = tollgrave_odds.session_odds(*plan, start=start_state)
    assert after["won"] == pytest.approx(want.won, abs=1e-12)
    assert after["lost"] == pytest.approx(want.lost, abs=1e-12)
