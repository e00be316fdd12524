"""Benchmark of the web host's answers: requests on a kept-alive connection, the session list
while an unpaced session publishes thousands of events a second, and a late join of a long
session's stream, read whole; and the session list and the event stream while four heavy odds
requests (ceilings of about 1,000,000 balances) run, with the time each of those takes to answer.

Run from the repository root, with the modules installed (scripts/dev-install):

    DISPLAY= xvfb-run -a .venv/bin/python bench/web_host.py

Starts `python -m refhost serve --pace 0` on a fresh runtime folder and a free port, as the web
tests do. Figures only; nothing is asserted.
"""
import statistics
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))

from web_host_testing import WebHost  # noqa: E402

TOLLGRAVE = {"strategy": "Tollgrave", "Tollgrave_progs": "1"}
# Seed 3 plays past 12,000 rounds before the table's limit with this flat progression.
LONG = {"table": "Lightning", "base_unit": 0.2, "initial_balance": 1_000_000,
        "goal": 1_000_000, "max_loss": 1_000_000, "seed": 3}
REQUESTS = 50
PLAN = {"table": "Lightning", "base_unit": 1, "progression": "2,3", "initial_balance": 6000,
        "max_loss": 4999}


def timed(call, times=REQUESTS):
    found = []
    for _ in range(times):
        began = time.perf_counter()
        call()
        found.append(1000 * (time.perf_counter() - began))
    return statistics.median(found), max(found)


def main():
    with tempfile.TemporaryDirectory() as folder:
        host = WebHost(Path(folder) / "runtime", "--pace", "0")
        try:
            with host.client() as client:
                client.get("/api/tables")
                median, most = timed(lambda: client.get("/api/tables"))
                print(f"GET /api/tables, kept alive     median {median:6.2f} ms, max {most:6.2f} ms")
                median, most = timed(lambda: client.post("/api/settings", json=TOLLGRAVE))
                print(f"POST /api/settings, kept alive  median {median:6.2f} ms, max {most:6.2f} ms")

                client.post("/api/settings", json=TOLLGRAVE)
                number = client.post("/api/sessions", json=LONG).json()["id"]
                time.sleep(0.5)
                median, most = timed(lambda: client.get("/api/sessions"), 20)
                print(f"GET /api/sessions, unpaced session playing  median {median:6.2f} ms, "
                      f"max {most:6.2f} ms")
                while client.get(f"/api/sessions/{number}").json()["rounds_played"] < 12_000:
                    time.sleep(0.2)
                client.post(f"/api/sessions/{number}/stop")
                while client.get(f"/api/sessions/{number}").json()["state"] != "cancelled":
                    time.sleep(0.05)
                rounds = client.get(f"/api/sessions/{number}").json()["rounds_played"]
                began = time.perf_counter()
                with client.stream("GET", f"/api/sessions/{number}/events") as answer:
                    events = sum(1 for line in answer.iter_lines() if line.startswith("data: "))
                took = time.perf_counter() - began
                print(f"late join of {rounds:,} rounds: {events:,} events read in {took:.2f} s")
            heavy_odds(host, number)
        finally:
            host.close()


def heavy_odds(host, number):
    answered = []

    def ask(n):
        with host.client() as client:
            began = time.perf_counter()
            answer = client.get("/api/odds", params={**PLAN, "goal": 5000 - n})
            answered.append((time.perf_counter() - began, answer.json()["ceiling"]["chance"]))
    askers = [threading.Thread(target=ask, args=(n,)) for n in range(4)]
    for t in askers:
        t.start()
    time.sleep(0.2)
    with host.client() as client:
        median, most = timed(lambda: client.get("/api/sessions"), 20)
        print(f"GET /api/sessions, 4 heavy /api/odds running  median {median:6.2f} ms, "
              f"max {most:6.2f} ms")
        began = time.perf_counter()
        with client.stream("GET", f"/api/sessions/{number}/events") as answer:
            first = next(line for line in answer.iter_lines() if line.startswith("data: "))
        print(f"  the first event of a stream meanwhile: {1000 * (time.perf_counter() - began):.2f}"
              f" ms ({len(first)} bytes)")
    for t in askers:
        t.join()
    unsolved = sum(1 for _, chance in answered if chance is None)
    print(f"  the 4 heavy /api/odds answered in {', '.join(f'{s:.2f}' for s, _ in answered)} s "
          f"({unsolved} with the ceiling not solved in time)")


if __name__ == "__main__":
    main()
