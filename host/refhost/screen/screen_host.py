"""The screen host: the configured host, with its one table on the screen instead of in memory.

``screen_session`` sets it all up and takes it all down again: the table page's server, the
browser as the session's child process, the reader calibrated on the page, and this host as the
one the Spindrel functions answer from.
"""
import contextlib
import time

from ..table import catalog as tables
from ..table import host as _host
from ..table.clock import RealClock
from . import display
from .browser import Browser
from .clicker import Clicker
from .reader import PageNotFound, PageReader
from .screen_table import ScreenTable
from .betting_window import screen_spec
from .table_page import TablePage

PAGE_WAIT = 30.0    # for the browser to show the page


class ScreenHost(_host.Host):
    def __init__(self, like, screen_table):
        super().__init__(clock=like.clock, data_dir=like.data_dir, seed=like.seed,
                         smtp=like.smtp)
        self.screen_table = screen_table
        self.engine_series = []     # the lists the engine saved, as it saved them

    def table(self, casino, table):
        if (casino, table) != (self.screen_table.casino, self.screen_table.name):
            raise ValueError(f"this screen shows {self.screen_table.casino} "
                             f"{self.screen_table.name}, not {casino} {table}")
        return self.screen_table

    def save_balance(self, values):
        self.engine_series.append(list(values))
        super().save_balance(values)


def wait_for_page(reader, browser, seconds=PAGE_WAIT):
    deadline = time.monotonic() + seconds
    while True:
        try:
            return reader.calibrate()
        except PageNotFound as e:
            if not browser.alive():
                raise PageNotFound("the browser ended before it showed the table page") from None
            if time.monotonic() >= deadline:
                raise PageNotFound(f"{e} after {seconds:g} s") from None
        time.sleep(0.1)


@contextlib.contextmanager
def screen_session(casino, table, seed, round_seconds, balance, scale=1.0):
    """Yields the ScreenHost, current for the Spindrel functions, its table not yet open."""
    name, size = display.check()
    spec = screen_spec(tables.spec_for(casino, table), round_seconds)
    page = TablePage(spec, seed, balance, width=size[0], scale=scale)
    before = _host.current()
    browser = None
    screen = None
    try:
        url = page.serve()
        browser = Browser(url, size).start()
        clock = RealClock()
        reader = PageReader(name, clock)
        wait_for_page(reader, browser)
        screen = ScreenTable(spec, page, reader, Clicker(), clock)
        host = ScreenHost(before, screen)
        _host.use(host)
        yield host
    finally:
        if screen is not None:
            screen.close()
        _host.use(before)
        if browser is not None:
            browser.stop()
        page.close()
