"""A table page in Chromium on the test display, on a clock the test moves, for the reader and
click tests; the whole screen session runs as a user runs it (tests/screen/test_screen_session)."""
import pytest

from refhost.screen import display
from refhost.screen.browser import Browser
from refhost.screen.clicker import Clicker
from refhost.screen.reader import PageReader
from refhost.screen.screen_host import wait_for_page
from refhost.screen.screen_table import ScreenTable
from refhost.screen.betting_window import screen_spec
from refhost.screen.table_page import TablePage
from refhost.table import catalog
from refhost.table.clock import RealClock, VirtualClock
from screen_testing import shown

SEED = 11


@pytest.fixture(scope="module")
def on_screen():
    """(page, reader, clock): a page on its own virtual clock, shown by a browser, read by a
    calibrated reader."""
    name, size = display.check()
    clock = VirtualClock()
    spec = screen_spec(catalog.spec_for("Evolution", "Lightning"), 6)
    page = TablePage(spec, SEED, 100, width=size[0], clock=clock)
    browser = None
    try:
        browser = Browser(page.serve(), size).start()
        reader = PageReader(name, RealClock())
        wait_for_page(reader, browser)
        yield page, reader, clock
    finally:
        if browser is not None:
            browser.stop()
        page.close()


@pytest.fixture
def screen_table(on_screen):
    """A ScreenTable on the page, its rounds started afresh, the page back at its first size."""
    page, reader, clock = on_screen
    page.set_scale(1.0)
    page.theme = "dark"
    with page._lock:
        page.table = None
    page.deposit(100)
    shown(reader, lambda o: o.round == 0)     # the last test's table gone from the screen
    table = ScreenTable(page.spec, page, reader, Clicker(), RealClock())
    yield table, page, clock
    table.close()
