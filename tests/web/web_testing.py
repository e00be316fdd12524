"""Helpers of the web host's tests (the server itself is web_host_testing.WebHost): the documents
the page sends, and a session's state and events as the page reads them."""
import json
import time

ENDED = ("done", "failed", "cancelled")
TOLLGRAVE = {"strategy": "Tollgrave", "Tollgrave_progs": "2,3"}
START = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 10,
         "max_loss": 50}


def save(client, document=TOLLGRAVE):
    """The page's Save: the settings document, as the form gives it."""
    return client.post("/api/settings", json=document)


def start(client, **changes):
    """The page's Start: the start request, with ``changes`` to its arguments."""
    return client.post("/api/sessions", json={**START, **changes})


def wait_for_state(client, session_id, states, timeout=120):
    deadline = time.monotonic() + timeout
    while True:
        found = client.get(f"/api/sessions/{session_id}").json()
        if found["state"] in states:
            return found
        assert time.monotonic() < deadline, f"session stayed {found['state']}: {found}"
        time.sleep(0.02)


def read_events(client, session_id, found=None):
    """Every event of a session, read from its stream until the stream ends; each is appended to
    ``found`` (a new list if none is given) as it comes."""
    found = [] if found is None else found
    with client.stream("GET", f"/api/sessions/{session_id}/events") as answer:
        assert answer.status_code == 200
        assert answer.headers["content-type"].startswith("text/event-stream")
        for line in answer.iter_lines():
            if line.startswith("data: "):
                found.append(json.loads(line[len("data: "):]))
    return found
