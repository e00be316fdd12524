"""Ctrl-C (or SIGTERM) stops the web host while a session waits in the settings hand-off or plays,
with a page following it: the page's stream carries the session's final state and its end, the
process exits instead of hanging on the engine's worker or the page's event stream, and the
records hold no part of that session."""
import signal
import threading
import time

import pytest

from web_testing import START, TOLLGRAVE, read_events, wait_for_state

EXIT_WITHIN = 30    # a hang, not a slow machine: the stop itself takes well under a second


@pytest.mark.parametrize("phase, sig", [
    ("waiting_for_settings", signal.SIGINT), ("playing", signal.SIGINT),
    ("playing", signal.SIGTERM),
], ids=["waiting-ctrl-c", "playing-ctrl-c", "playing-sigterm"])
def test_ctrl_c_stops_a_session_and_the_server(paced_host, phase, sig):
    paced_host = paced_host("0.2")
    with paced_host.client() as client:
        if phase == "playing":
            assert client.post("/api/settings", json=TOLLGRAVE).status_code == 200
        # A goal out of reach and a wide floor: the session plays until it is stopped.
        answer = client.post("/api/sessions", json={**START, "initial_balance": 100_000,
                                                    "goal": 100_000, "max_loss": 100_000})
        assert answer.status_code == 202, answer.text
        number = answer.json()["id"]
        assert answer.json()["state"] == phase
        if phase == "playing":
            deadline = time.monotonic() + 60
            while len(client.get(f"/api/sessions/{number}").json()["rounds"]) < 3:
                assert time.monotonic() < deadline
                time.sleep(0.05)
        else:
            assert wait_for_state(client, number, (phase,))["rounds"] == []

    followed = []
    with paced_host.client() as page:
        follower = threading.Thread(target=read_events, args=(page, number, followed))
        follower.start()
        deadline = time.monotonic() + 60
        while not followed:
            assert time.monotonic() < deadline
            time.sleep(0.01)
        status, took, output = paced_host.interrupt(timeout=EXIT_WITHIN, sig=sig)
        follower.join(EXIT_WITHIN)
    assert not follower.is_alive()
    # The page learns how the session ended before its stream closes.
    states = [e["session"]["state"] for e in followed if e["type"] == "state"]
    assert states[-2:] == ["stopping", "cancelled"], states
    assert followed[-1]["type"] == "end"
    print(f"\nCtrl-C while {phase}: the server exited after {took:.2f} s")
    assert status == 0, output
    assert f"session {number}: stopped" in output
    assert output.rstrip().endswith("refhost serve: stopped"), output
    assert paced_host.saved() == ([], []), "nothing of the stopped session is saved"
    folder = paced_host.settings_path.parent
    assert [p.name for p in folder.iterdir()] == ["form_data.txt"]
    assert paced_host.settings_path.read_bytes() == b""
