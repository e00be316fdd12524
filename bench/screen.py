"""Benchmark of a screen session's eyes and hands: how long a screenshot, a read of the whole
table page and a click (until the page shows it) take, on the table page in Chromium.

Run from the repository root, with the modules installed (scripts/dev-install), on a display:

    DISPLAY= xvfb-run -a -s "-screen 0 1280x1024x24" .venv/bin/python bench/screen.py

The page's table runs on a clock that stands still, so that betting stays open for every click.
Figures only; nothing is asserted.
"""
import statistics
import sys
import time

from refhost.screen import display
from refhost.screen.browser import Browser
from refhost.screen.clicker import Clicker
from refhost.screen.reader import Calibration, PageReader, ScreenError, grab
from refhost.screen.screen_host import wait_for_page
from refhost.screen.betting_window import screen_spec
from refhost.screen.table_page import TablePage
from refhost.table import catalog
from refhost.table.clock import RealClock, VirtualClock

READS = 300
CLICKS = 600


def figures(label, ms):
    ms = sorted(ms)
    print(f"  {label:<28} median {statistics.median(ms):6.1f} ms   p95 "
          f"{ms[int(0.95 * (len(ms) - 1))]:6.1f} ms   max {ms[-1]:6.1f} ms   ({len(ms)} times)")


def timed(call, times):
    out = []
    for _ in range(times):
        began = time.perf_counter()
        call()
        out.append(1000 * (time.perf_counter() - began))
    return out


def main():
    name, size = display.check()
    spec = screen_spec(catalog.spec_for("Evolution", "Lightning"), 3600)
    clock = VirtualClock()
    page = TablePage(spec, 1, 1_000_000, width=size[0], clock=clock)
    browser = Browser(page.serve(), size).start()
    try:
        reader = PageReader(name, RealClock())
        wait_for_page(reader, browser)
        page.open()
        while page.table.phase() != "open":
            clock.sleep(1)
        print(f"screen {name}, {size[0]}x{size[1]}, dot {reader.calibration.dot} px")
        image = grab(name)
        calibration = Calibration(image)
        figures("screenshot", timed(lambda: grab(name), READS))
        figures("read of a grabbed frame", timed(lambda: calibration.observe(image), READS))
        misread = 0

        def read():
            nonlocal misread
            try:
                reader.observe()
            except ScreenError:
                misread += 1
        figures("screenshot and read", timed(read, READS))
        print(f"  misreads                     {misread} of {READS}")

        clicker = Clicker()
        chip = reader.calibration.chips[20]
        clicker.click(chip)
        shown, lost = [], 0
        for k in range(CLICKS):
            street = k % 12 + 1
            before = reader.observe().streets[street]
            field = reader.calibration.fields[f"street_{street}"]
            began = time.perf_counter()
            clicker.click(field)
            while True:
                if reader.observe().streets[street] == before + 20:
                    shown.append(1000 * (time.perf_counter() - began))
                    break
                if time.perf_counter() - began > 2:
                    lost += 1
                    break
        figures("click until shown", shown)
        print(f"  clicks never shown           {lost} of {CLICKS}")
    finally:
        browser.stop()
        page.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
