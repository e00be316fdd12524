"""A session's life as the server tells it, through the faults that broke it: numbers that never
name two sessions (also across a restart), a stop that is either taken (the session cancelled,
nothing saved) or refused, a saved record that ends the session done whatever fails after it,
every session listed from the records, and the streams' cap."""
import asyncio
import os
import socket
import sqlite3
import time
from contextlib import closing

import pytest
from refhost.web.events import EventLog
from refhost.web.serve import _bind

from web_host_testing import WebHost
from web_testing import ENDED, save, start, wait_for_state


def test_session_numbers_go_on_across_a_restart_and_a_reconnect_never_joins_another(tmp_path):
    runtime = tmp_path / "runtime"
    first = WebHost(runtime, "--pace", "0")
    try:
        with first.client() as client:
            assert save(client).status_code == 200
            old = wait_for_state(client, start(client).json()["id"], ENDED)
        assert old["state"] == "done"
        status, _, output = first.interrupt()
        assert status == 0, output
    finally:
        first.close()

    second = WebHost(runtime, "--pace", "0")
    try:
        with second.client() as client:
            assert client.get(f"/api/sessions/{old['id']}").status_code == 404
            assert client.get(f"/api/sessions/{old['id']}/record").status_code == 404
            assert save(client).status_code == 200
            new = start(client).json()
            assert new["id"] == old["id"] + 1
            wait_for_state(client, new["id"], ENDED)
            # The old session stays in the list, from the records, with links of its own.
            listing = client.get("/api/sessions").json()
            assert listing["total"] == 2 and listing["last"] == new["id"]
            [saved] = [s for s in listing["sessions"] if s["id"] is None]
            assert saved["record"]["id"] == old["record"]["id"]
            assert client.get(saved["links"]["record"]).json()["record"]["id"] == \
                old["record"]["id"]
    finally:
        second.close()

    # Even with its numbers lost, a server never hands a page the events of another session:
    # the page's reconnect names the run its events came from.
    os.unlink(runtime / "host-data" / "web-session-id")
    third = WebHost(runtime, "--pace", "0")
    try:
        with third.client() as client:
            again = start(client).json()
            assert again["id"] == 1
            reconnect = client.get("/api/sessions/1/events",
                                   headers={"Last-Event-ID": f"{old['instance']}-5"})
            assert reconnect.status_code == 409
            assert reconnect.json()["instance"] != old["instance"]
    finally:
        third.close()


def test_a_stop_taken_is_a_session_cancelled_and_one_too_late_is_refused(paced_host):
    """Stops at every moment of short sessions: a 202 must end cancelled with nothing saved;
    past the last round the stop is refused, and the session ends done."""
    host = paced_host("0.01")
    outcomes = {}
    with host.client() as client:
        for attempt in range(40):
            # The engine empties the settings as it reads them.
            assert save(client).status_code == 200
            saved_before = len(host.saved()[0])
            number = start(client, seed=attempt).json()["id"]
            time.sleep(attempt % 10 * 0.03)
            stop = client.post(f"/api/sessions/{number}/stop")
            end = wait_for_state(client, number, ENDED)
            saved = len(host.saved()[0]) - saved_before
            if stop.status_code == 202:
                assert (end["state"], end["record"], saved) == ("cancelled", None, 0), end
            else:
                assert stop.status_code == 409, stop.text
                assert stop.json()["error"].endswith(("it ends by itself", f"({end['state']})"))
                assert (end["state"], saved) == ("done", 1), end
            outcomes[stop.status_code] = outcomes.get(stop.status_code, 0) + 1
    print(f"\nstops: {outcomes}")
    assert outcomes.get(202), "no stop came early enough to be taken"


def test_a_record_saved_is_a_session_done_whatever_fails_after_it(tmp_path):
    runtime = tmp_path / "runtime"
    host = WebHost(runtime, "--pace", "0")
    try:
        charts = runtime / "host-data" / "charts"
        charts.parent.mkdir(parents=True, exist_ok=True)
        charts.write_text("not a folder")
        with host.client() as client:
            assert save(client).status_code == 200
            number = start(client).json()["id"]
            done = wait_for_state(client, number, ENDED)
            assert done["state"] == "done" and done["error"] is None, done
            assert done["result"] in ("Won", "Lost", "Table Limit", "Tied")
            [found] = done["warnings"]
            assert found["kind"] == "chart"
            warning = found["text"]
            assert warning.startswith("the record is saved, but the balance chart was not "
                                      "drawn: "), warning
            assert str(tmp_path) not in warning, "no server path in what the page is told"
            assert warning.endswith("(host-data/charts)"), warning
            assert set(done["links"]) == {"record", "mail"}
            assert client.get(done["links"]["mail"]).status_code == 200
        assert [row["result"] for row in host.saved()[0]] == [done["result"]]
    finally:
        host.close()


def test_every_session_is_listed_a_page_at_a_time(web_host):
    with web_host.client() as client:
        # More than the 50 the server once kept.
        while len(web_host.saved()[0]) <= 55:
            assert save(client).status_code == 200
            wait_for_state(client, start(client).json()["id"], ENDED)
        records = web_host.saved()[0]
        everything = client.get("/api/sessions", params={"per_page": 200}).json()
        listed = everything["sessions"]
        cancelled = [s for s in listed if s["state"] == "cancelled"]
        assert everything["total"] == len(listed) == len(records) + len(cancelled) > 50
        assert sorted(s["record"]["id"] for s in listed if s["record"] is not None) == \
            [r["id"] for r in records]
        newest_first = [(s["id"], s["record"] and s["record"]["id"]) for s in listed]
        ours = [number for number, _ in newest_first if number is not None]
        assert ours == sorted(ours, reverse=True)
        pages = []
        for page in range(1, everything["total"] // 7 + 2):
            answer = client.get("/api/sessions", params={"page": page, "per_page": 7}).json()
            assert answer["pages"] == -(-everything["total"] // 7)
            pages += answer["sessions"]
        assert [(s["id"], s["record"] and s["record"]["id"]) for s in pages] == newest_first
        for s in listed[:3]:
            for href in s["links"].values():
                assert client.get(href).status_code == 200, href
        for bad in ({"page": "0"}, {"per_page": "201"}, {"page": "9" * 5000}, {"page": "x"}):
            answer = client.get("/api/sessions", params=bad)
            assert answer.status_code == 400, bad


def _open_stream(port, number):
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    sock.sendall(f"GET /api/sessions/{number}/events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                 f"\r\n".encode())
    return sock


def test_the_stream_cap_holds_for_streams_that_connect_at_once(web_host):
    web_host.settings_path.write_text("")
    with web_host.client() as client:
        number = start(client).json()["id"]
        assert client.get(f"/api/sessions/{number}").json()["state"] == "waiting_for_settings"
        try:
            socks = [_open_stream(web_host.port, number) for _ in range(40)]
            statuses = [s.recv(64).split(b" ", 2)[1] for s in socks]
            for s in socks:
                s.close()
        finally:
            client.post(f"/api/sessions/{number}/stop")
        assert statuses.count(b"200") == 16 and statuses.count(b"503") == 24, statuses
        wait_for_state(client, number, ENDED)
        # Closed streams give their places back.
        deadline = time.monotonic() + 30
        while True:
            with client.stream("GET", f"/api/sessions/{number}/events") as answer:
                if answer.status_code == 200:
                    break
            assert time.monotonic() < deadline
            time.sleep(0.1)


def test_answers_on_a_kept_alive_connection_are_not_held_back_by_nagle():
    """asyncio turns Nagle off only on sockets it knows as TCP; with it on, every answer on a
    kept-alive connection waited for the client's delayed ACK."""
    async def accepted_nodelay():
        found = asyncio.get_running_loop().create_future()

        def connected(reader, writer):
            sock = writer.get_extra_info("socket")
            found.set_result(sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY))
            writer.close()

        listener = _bind(0)
        server = await asyncio.start_server(connected, sock=listener)
        async with server:
            _, writer = await asyncio.open_connection(*listener.getsockname())
            try:
                return await asyncio.wait_for(found, 10)
            finally:
                writer.close()

    assert asyncio.run(accepted_nodelay()) != 0


def test_a_burst_of_events_wakes_the_loop_once():
    """Events published while a wake-up is pending ask for none more: unpaced sessions
    publish thousands a second, and each wake-up is a turn of the server's loop."""
    class Loop:
        def __init__(self):
            self.calls = []

        def call_soon_threadsafe(self, callback):
            self.calls.append(callback)

    loop = Loop()
    log = EventLog(loop, "run")
    for n in range(1000):
        log.publish("round", round=n)
    assert len(loop.calls) == 1
    loop.calls.pop()()          # the loop wakes the streams ...
    log.publish("end")          # ... and the next event asks again
    assert len(loop.calls) == 1 and len(log) == 1001


@pytest.mark.parametrize("column, value", [
    ("chart", "/etc/hostname"),
    ("chart", "host-data/charts/../spindrel.sqlite3"),
    ("report", "appdata/Marrowick_Roulette/form_data.txt"),
    ("report", "sent to the SMTP server mail.example.org:25"),
])
def test_a_records_file_is_served_only_from_the_hosts_own_folder(web_host, column, value):
    with web_host.client() as client:
        assert save(client).status_code == 200
        done = wait_for_state(client, start(client).json()["id"], ENDED)
        number = done["record"]["id"]
        with closing(sqlite3.connect(web_host.database)) as con, con:
            con.execute(f"UPDATE sessions SET {column} = ? WHERE id = ?", (value, number))
        found = client.get(f"/api/records/{number}").json()
        kind = {"chart": "chart", "report": "mail"}[column]
        assert kind not in found["links"]
        suffix = {"chart": "chart.png", "report": "mail"}[column]
        assert client.get(f"/api/records/{number}/{suffix}").status_code == 404
