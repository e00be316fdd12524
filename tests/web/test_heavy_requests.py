"""Heavy plans on the web host: an odds request answers in time with what it could not solve, a
newer request of the same page replaces the older one, a request whose client has gone stops
computing, and the server stops at once with heavy requests in flight."""
import os
import signal
import threading
import time

import httpx
import pytest

from web_host_testing import WebHost

PLAN = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 20, "max_loss": 50,
        "progression": "2,3"}
# A ceiling of about 1,000,000 balances in cents: seconds of solving.
SLOW_CEILING = {**PLAN, "initial_balance": 6000, "goal": 5000, "max_loss": 4999}
HEAVY_ADVICE = {**PLAN, "initial_balance": 3000, "goal": 600, "max_loss": 1500, "base_unit": 0.2}
PAGE = "x-tollgrave-page"
TICKS = os.sysconf("SC_CLK_TCK")


@pytest.fixture
def host(tmp_path):
    host = WebHost(tmp_path / "runtime", "--pace", "0")
    yield host
    host.close()


def cpu_seconds(pid):
    """The user and system time the process has had, in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def test_the_odds_answer_in_time_with_what_is_not_solved(host):
    # A ceiling of a million balances: past the answer's time on most machines, within it on a
    # fast idle one; either way the answer says which it is.
    with host.client() as client:
        answer = client.get("/api/odds", params=SLOW_CEILING)
    assert answer.status_code == 200, answer.text
    doc = answer.json()
    assert set(doc) == {"plan", "ceiling"}
    if doc["ceiling"]["chance"] is None:
        assert doc["ceiling"]["reason"].startswith("not solved within")
    else:
        assert 0 < doc["ceiling"]["chance"] < 1 and doc["ceiling"]["policy"]


def test_a_newer_request_of_the_same_page_replaces_the_older(host):
    older = {}

    def ask():
        with host.client() as client:
            older["answer"] = client.get("/api/odds", params=SLOW_CEILING, headers={PAGE: "p1"})
    first = threading.Thread(target=ask)
    first.start()
    time.sleep(0.5)
    with host.client() as client:
        newer = client.get("/api/odds", params=PLAN, headers={PAGE: "p1"})
        other = client.get("/api/odds", params=PLAN, headers={PAGE: "p2"})
    first.join(30)
    assert newer.status_code == 200 and newer.json()["ceiling"]["chance"] > 0
    assert other.status_code == 200
    assert older["answer"].status_code == 409
    assert "replaced" in older["answer"].json()["error"]


@pytest.mark.parametrize("path", [
    ("POST", "/api/advice", {"json": HEAVY_ADVICE}),
    ("GET", "/api/odds", {"params": SLOW_CEILING}),
], ids=["advice", "odds"])
def test_a_request_whose_client_has_gone_stops_computing(host, path):
    pid = host.proc.pid
    method, url, body = path
    with host.client() as client:
        with pytest.raises(httpx.ReadTimeout):
            client.request(method, url, timeout=0.5, **body)
    time.sleep(2.5)     # the server notices within a POLL and the solves within 50 ms
    before = cpu_seconds(pid)
    time.sleep(1.0)
    assert cpu_seconds(pid) - before < 0.3, "the search went on after its client had gone"


@pytest.mark.skipif(bool(os.environ.get("TOLLGRAVE_SANITIZED")),
                    reason="its bound of seconds is the released build's, not the sanitizer's")
@pytest.mark.parametrize("sig, status", [(signal.SIGINT, 0), (signal.SIGTERM, 0)])
def test_the_server_stops_with_heavy_requests_in_flight(host, sig, status):
    def ask(path, **kwargs):
        try:
            with host.client() as client:
                client.request(path[0], path[1], **kwargs)
        except httpx.HTTPError:
            pass
    askers = [threading.Thread(target=ask, args=(("GET", "/api/odds"),),
                               kwargs={"params": {**SLOW_CEILING, "goal": 5000 - n}})
              for n in range(4)]
    askers.append(threading.Thread(target=ask, args=(("POST", "/api/advice"),),
                                   kwargs={"json": HEAVY_ADVICE}))
    for t in askers:
        t.start()
    time.sleep(1.0)
    code, took, output = host.interrupt(timeout=30, sig=sig)
    for t in askers:
        t.join(30)
    print(f"\nstopped {took:.2f} s after the signal")
    assert code == status, output
    assert "Traceback" not in output and "CancelledError" not in output, output
    assert output.rstrip().endswith("refhost serve: stopped"), output
