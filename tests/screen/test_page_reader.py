"""The reader on the page's own renderings: at each size the page draws, every field reads back
as the table holds it, and a page it was not calibrated on is found again."""
import pytest

from refhost.screen import page_layout
from refhost.screen.reader import Calibration, Misread, PageNotFound, find_fields, grab, money_cents
from refhost.table.money import to_cents
from screen_testing import move_to, shown

# Chromium shows the page: a browser test, as the sanitized run (which Chromium cannot start
# under, with the sanitizer preloaded) counts them.
pytestmark = pytest.mark.browser


def table_view(table):
    return (table.phase(), table.round, tuple(table.history[:page_layout.HISTORY_SHOWN]),
            to_cents(table.account_balance), {s: table.layout.get(s, 0) for s in range(1, 13)})


def read_view(obs):
    return (obs.phase, obs.round, obs.history, obs.balance, obs.streets)


@pytest.mark.parametrize("scale", [1.0, 1.5, 2.0])
def test_every_field_reads_back_at_each_size(screen_table, scale):
    table, page, clock = screen_table
    page.set_scale(scale)
    page.deposit(1234567.89)       # every digit in the balance
    table.open()
    dot = page.layout()["dot"]
    obs = shown(table.reader, lambda o: table.reader.calibration.dot == dot and o.round >= 1)
    move_to(clock, page, "open")
    for street, chip in ((1, 0.2), (7, 25), (12, 1000)):
        page.click({"what": "chip", "index": page.chips.index(to_cents(chip))})
        page.click({"what": "street", "street": street})
    # Several rounds, so that the history and the result show many numbers.
    for phase in ("closed", "open", "closed", "open"):
        move_to(clock, page, phase)
        obs = shown(table.reader, lambda o: read_view(o) == table_view(page.table))
        assert obs.history[0] == page.table.history[0]
    assert obs.selected == to_cents(1000)
    assert sorted(table.reader.calibration.chips) == sorted(page.chips)


@pytest.mark.parametrize("phase", ["open", "closed", "waiting"])
def test_the_signal_reads_each_phase(screen_table, phase):
    table, page, clock = screen_table
    table.open()
    move_to(clock, page, "closed")
    if phase == "waiting":
        page.table.stall(30)
    move_to(clock, page, phase)
    # Once the page has drawn the new phase, every read says so.
    shown(table.reader, lambda o: o.phase == phase, seconds=2)
    assert [table.reader.observe().phase for _ in range(5)] == [phase] * 5


def test_the_light_theme_is_seen_and_the_dark_one_is_not(screen_table):
    table, page, _ = screen_table
    assert shown(table.reader, lambda o: True).light is False
    page.theme = "light"
    assert shown(table.reader, lambda o: o.light).light
    assert table.is_light()


def test_a_screen_without_the_page_is_not_taken_for_it(on_screen):
    _, reader, _ = on_screen
    image = grab(reader.xdisplay).copy()
    strip = reader.calibration.fields["strip"]
    image[strip.y:strip.y + strip.h, strip.x:strip.x + strip.w] = 0
    with pytest.raises(PageNotFound, match="strip"):
        find_fields(image)


def test_a_glyph_the_strip_does_not_hold_is_a_misread(on_screen):
    _, reader, _ = on_screen
    image = grab(reader.xdisplay).copy()
    calibration = Calibration(image)
    f = calibration.fields["round"]
    d = f.dot
    # One lone dot in the round's first glyph: no glyph of the strip looks like that.
    x, y = f.x + 2 * d, f.y + 2 * d
    image[y:y + 7 * d, x:x + 5 * d] = 0
    image[y:y + d, x:x + d] = 255
    with pytest.raises(Misread, match="round"):
        calibration.observe(image)


@pytest.mark.parametrize("text, cents", [("", 0), ("0.20", 20), ("1000", 100000),
                                         ("12345678.90", 1234567890)])
def test_amounts_read_as_the_page_writes_them(text, cents):
    assert money_cents(text) == cents


@pytest.mark.parametrize("text", ["1.2", "1.234", ".50", "1-2"])
def test_an_amount_the_page_never_writes_is_a_misread(text):
    with pytest.raises(Misread):
        money_cents(text)
