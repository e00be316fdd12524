"""Benchmark of the host page in Chromium through a long session: the page's script time per
round early and late in a session of 10,000 rounds (flat when the page's cost per round does
not grow with the session), the frames late in it, the rows it keeps, and a reload after it
(the time spent in long tasks while the page replays the session).

Run from the repository root, with the modules installed (scripts/dev-install) and Debian's
chromium and chromium-driver:

    DISPLAY= xvfb-run -a .venv/bin/python bench/page.py [--rounds 10000] [--pace 0.002]

Figures only; nothing is asserted.
"""
import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests"))

from browser_testing import chromium, rows_shown, text_of, wait_until  # noqa: E402
from web_host_testing import WebHost  # noqa: E402

TOLLGRAVE = {"strategy": "Tollgrave", "Tollgrave_progs": "1"}
# Seed 3 plays past 12,000 rounds before the table's limit with this flat progression.
LONG = {"table": "Lightning", "base_unit": 0.2, "initial_balance": 1_000_000,
        "goal": 1_000_000, "max_loss": 1_000_000, "seed": 3}

# Kept from the page's first script on: every long task and every frame.
WATCH = """
window.__long = [];
new PerformanceObserver(list => list.getEntries().forEach(e => window.__long.push(e.duration)))
    .observe({type: 'longtask', buffered: true});
window.__frames = [];
(function frame(t) { window.__frames.push(t); requestAnimationFrame(frame); })(0);
"""


def metrics(page):
    found = page.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
    return {m["name"]: m["value"] for m in found}


def rounds_on_page(page):
    return page.execute_script("return HostPage.view ? HostPage.view.played() : 0") or 0


def window_of(page, upto, span):
    """(rounds, script seconds) over the next ``span`` rounds after ``upto``, and the median
    frame interval in that window (ms)."""
    while rounds_on_page(page) < upto:
        time.sleep(0.01)
    first, began = rounds_on_page(page), metrics(page)
    frames_from = page.execute_script("return window.__frames.length")
    while rounds_on_page(page) < first + span:
        time.sleep(0.01)
    last, ended = rounds_on_page(page), metrics(page)
    frames = page.execute_script(f"return window.__frames.slice({frames_from})")
    gaps = [b - a for a, b in zip(frames, frames[1:])]
    return (last - first, ended["ScriptDuration"] - began["ScriptDuration"],
            statistics.median(gaps) if gaps else float("nan"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=10_000)
    parser.add_argument("--pace", default="0.002", help="seconds a round (the host's --pace)")
    args = parser.parse_args()
    span = max(200, args.rounds // 10)
    with tempfile.TemporaryDirectory() as folder:
        host = WebHost(Path(folder) / "runtime", "--pace", args.pace)
        page = chromium(Path(folder) / "profile", window="1400,1300")
        try:
            page.execute_cdp_cmd("Performance.enable", {})
            page.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
            page.get(host.url)
            wait_until(page, lambda d: d.execute_script("return window.__frames.length") > 5)
            time.sleep(0.5)
            idle = page.execute_script(
                "const f = window.__frames.slice(-30); return f.slice(1).map((t, i) => t - f[i])")
            print(f"the page idle: median frame {statistics.median(idle):.1f} ms")
            with host.client() as client:
                client.post("/api/settings", json=TOLLGRAVE)
                number = client.post("/api/sessions", json=LONG).json()["id"]
            page.refresh()      # the page shows the session playing now
            print(f"a session of {args.rounds:,} rounds at {args.pace} s a round, followed live")
            print("rounds           script per round   median frame   rows in the table")
            for upto in (span, 2 * span, args.rounds - 2 * span, args.rounds - span):
                count, script, frame = window_of(page, upto, span)
                print(f"{upto:>6,}-{upto + count:<6,}   {1000 * script / count:8.3f} ms"
                      f"        {frame:6.1f} ms      {rows_shown(page):,}")
            with host.client() as client:
                client.post(f"/api/sessions/{number}/stop")
            wait_until(page, lambda d: "stopped before it ended" in text_of(d, "session_status"))
            played = rounds_on_page(page)

            began = time.monotonic()
            page.refresh()
            wait_until(page, lambda d: "stopped before it ended" in text_of(d, "session_status"))
            shown = time.monotonic() - began
            time.sleep(1.0)    # long tasks are reported a moment after they end
            long_tasks = page.execute_script("return window.__long")
            print(f"reload after {played:,} rounds: shown in {shown:.2f} s, "
                  f"{sum(long_tasks):.0f} ms in {len(long_tasks)} long tasks "
                  f"(longest {max(long_tasks, default=0):.0f} ms), {rows_shown(page):,} rows")
        finally:
            page.quit()
            host.close()


if __name__ == "__main__":
    main()
