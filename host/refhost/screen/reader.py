"""Reads the table page from a screenshot: finds its fields by their key colours, learns its
glyphs from the calibration strip the page draws, and reads every field of one frame at once.

Glyphs are read by the centre pixel of each dot, so a page drawn at any dot size reads the same.
"""
import threading
from dataclasses import dataclass

import numpy as np

from . import page_layout as pl


class ScreenError(Exception):
    """The table page cannot be read or played on this screen."""


class PageNotFound(ScreenError):
    """The screen does not show the table page (yet)."""


class Misread(ScreenError):
    """A field of the page shows something the calibration strip does not hold."""


@dataclass(frozen=True)
class Field:
    name: str
    x: int
    y: int
    w: int
    h: int
    dot: int

    @property
    def cells(self):
        return (self.w // self.dot - 3) // pl.ADVANCE if self.name in pl.TEXT_CELLS else 0

    @property
    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2


@dataclass(frozen=True)
class Observation:
    """One frame of the page, read."""
    phase: str
    round: int
    history: tuple          # latest first
    timer: int
    balance: int            # cents
    stake: int              # cents on the layout
    refused: int            # clicks the table has refused, all rounds
    selected: object        # cents of the selected chip, None when none
    streets: dict           # street -> cents on it
    light: bool             # the page in its light theme
    at: float = 0.0


def grab(xdisplay):
    """The whole screen as an RGB array (height, width, 3)."""
    from PIL import ImageGrab
    try:
        image = ImageGrab.grab(xdisplay=xdisplay)
    except OSError as e:
        raise ScreenError(f"the screen {xdisplay} cannot be read ({e})") from None
    return np.asarray(image.convert("RGB"))


def find_fields(image):
    """{name: Field} of every key the image shows; PageNotFound unless all are there."""
    red, green = image[:, :, 0], image[:, :, 1]
    ys, xs = np.nonzero((red == 255) & (green == 0))
    blues = image[ys, xs, 2]
    found = {}
    for name in pl.NAMES:
        blue = pl.key_color(name)[2]
        hit = blues == blue
        if not hit.any():
            continue
        fx, fy = xs[hit], ys[hit]
        x0, x1, y0, y1 = int(fx.min()), int(fx.max()) + 1, int(fy.min()), int(fy.max()) + 1
        h = y1 - y0
        if h % pl.BOX_HEIGHT_DOTS:
            raise PageNotFound(f"the field {name} is {h} pixels high, not a whole number of dots")
        found[name] = Field(name, x0, y0, x1 - x0, h, h // pl.BOX_HEIGHT_DOTS)
    missing = [n for n in pl.NAMES if n not in found and not n.startswith("chip_")]
    if missing:
        raise PageNotFound(f"the screen does not show the table page (no {', '.join(missing[:3])}"
                           f"{' ...' if len(missing) > 3 else ''})")
    return found


def _dot_grid(field):
    """Row and column indices of every dot centre of a text field: (cells, 35) each."""
    d = field.dot
    x0, y0 = field.x + pl.MARGIN_DOTS * d, field.y + pl.MARGIN_DOTS * d
    cells = np.arange(field.cells)[:, None, None]
    rows = np.arange(pl.GLYPH_ROWS)[None, :, None]
    cols = np.arange(pl.GLYPH_COLS)[None, None, :]
    ys = y0 + rows * d + d // 2 + 0 * cells + 0 * cols
    xs = x0 + (pl.ADVANCE * cells + cols) * d + d // 2 + 0 * rows
    return ys.reshape(field.cells, -1), xs.reshape(field.cells, -1)


class Calibration:
    """What one look at the page taught the reader: where each field is, each glyph's dots, the
    signal's colours and each chip's place."""

    def __init__(self, image):
        self.fields = find_fields(image)
        self.dot = self.fields["strip"].dot
        self._grids = {name: _dot_grid(f) for name, f in self.fields.items() if f.cells}
        ink = self._ink(image, "strip")
        self.glyphs = {row.tobytes(): ch for row, ch in zip(ink, pl.STRIP)}
        if len(self.glyphs) != len(pl.STRIP):
            raise Misread("the calibration strip shows two glyphs alike")
        self.blank = np.zeros(pl.GLYPH_ROWS * pl.GLYPH_COLS, bool).tobytes()
        self.swatches = {phase: self._colour(image, f"swatch_{phase}") for phase in pl.PHASES}
        strip = self.fields["strip"]
        self._background_at = (strip.y, max(0, strip.x - strip.dot))
        self.chips = {}     # cents -> Field
        for name, f in self.fields.items():
            if name.startswith("chip_"):
                self.chips[money_cents(self.text(image, name))] = f

    def _ink(self, image, name):
        ys, xs = self._grids[name]
        pixels = image[ys, xs].astype(np.int32)
        return pixels.sum(axis=2) > 3 * 128

    def _colour(self, image, name):
        x, y = self.fields[name].centre
        return image[y, x].astype(np.int32)

    def text(self, image, name):
        out = []
        for row in self._ink(image, name):
            pattern = row.tobytes()
            if pattern == self.blank:
                out.append(" ")
                continue
            ch = self.glyphs.get(pattern)
            if ch is None:
                raise Misread(f"the field {name} shows a glyph the strip does not hold")
            out.append(ch)
        return "".join(out).rstrip()

    def phase(self, image):
        colour = self._colour(image, "signal")
        phase, distance = min(((p, int(np.abs(colour - c).sum()))
                               for p, c in self.swatches.items()), key=lambda pair: pair[1])
        if distance > 60:
            raise Misread(f"the signal shows rgb{tuple(int(v) for v in colour)}, no colour of the "
                          f"strip's swatches")
        return phase

    def is_light(self, image):
        y, x = self._background_at
        return int(image[y, x].astype(np.int32).sum()) > 3 * 128

    def still_fits(self, image):
        """True while the page stands where it was calibrated (its strip's key is in place)."""
        f = self.fields["strip"]
        if image.shape[0] < f.y + f.h or image.shape[1] < f.x + f.w:
            return False
        return tuple(int(v) for v in image[f.y, f.x]) == pl.key_color("strip")

    def observe(self, image, at=0.0):
        history = []
        for row in range(pl.HISTORY_ROWS):
            history += [int(n) for n in self.text(image, f"history_{row}").split()]
        round_text = self.text(image, "round")
        if not round_text.isdigit():
            raise Misread(f"the round shows {round_text!r}")
        selected = self.text(image, "selected")
        return Observation(
            phase=self.phase(image), round=int(round_text), history=tuple(history),
            timer=int(self.text(image, "timer") or 0),
            balance=money_cents(self.text(image, "balance")),
            stake=money_cents(self.text(image, "stake")),
            refused=int(self.text(image, "refused") or 0),
            selected=money_cents(selected) if selected else None,
            streets={s: money_cents(self.text(image, f"street_{s}")) for s in range(1, 13)},
            light=self.is_light(image), at=at)


def money_cents(text):
    """Cents of an amount as the page writes it: 12.50, 1000, or nothing for none."""
    text = text.strip()
    if not text:
        return 0
    whole, dot, part = text.partition(".")
    if not whole.isdigit() or (dot and not (len(part) == 2 and part.isdigit())):
        raise Misread(f"not an amount: {text!r}")
    return int(whole) * 100 + (int(part) if dot else 0)


class PageReader:
    """Reads the page on one X display; safe to share between threads (one grab at a time)."""

    RETRIES = 3

    def __init__(self, xdisplay, clock):
        self.xdisplay = xdisplay
        self.clock = clock
        self.calibration = None
        self._lock = threading.Lock()

    def calibrate(self, image=None):
        with self._lock:
            self.calibration = Calibration(grab(self.xdisplay) if image is None else image)
            return self.calibration

    def observe(self):
        """One fresh frame, read; a torn or moved frame is grabbed again, a moved page is
        found again."""
        problem = None
        for _ in range(self.RETRIES):
            with self._lock:
                image = grab(self.xdisplay)
                at = self.clock.time()
                try:
                    if self.calibration is None or not self.calibration.still_fits(image):
                        self.calibration = Calibration(image)
                    return self.calibration.observe(image, at)
                except ScreenError as e:
                    problem = e
        raise problem
