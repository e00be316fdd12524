"""Where the table page draws its fields, and how: the one rule that the page draws by and the
reader reads by.

Every field is a box of whole pixels with a square of its own key colour in its top-left and
bottom-right corners; the reader finds a field by its key alone. Text is a grid of square dots,
five by seven per glyph with one dot between glyphs, starting two dots inside the box; the dot
size follows the page's scale, so a box of ``cells`` glyphs is (6 * cells + 3) dots wide and 11
dots high.
"""
MARGIN_DOTS = 2     # from the box's edge to the first dot
GLYPH_ROWS, GLYPH_COLS, ADVANCE = 7, 5, 6
BOX_HEIGHT_DOTS = GLYPH_ROWS + 2 * MARGIN_DOTS

GLYPHS = {
    "0": (".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."),
    "1": ("..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."),
    "2": (".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"),
    "3": ("#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."),
    "4": ("...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."),
    "5": ("#####", "#....", "####.", "....#", "....#", "#...#", ".###."),
    "6": ("..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."),
    "7": ("#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."),
    "8": (".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."),
    "9": (".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."),
    ".": (".....", ".....", ".....", ".....", ".....", ".##..", ".##.."),
    "-": (".....", ".....", ".....", "#####", ".....", ".....", "....."),
    ":": (".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."),
    "x": (".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"),
}
# The calibration strip: every glyph once, in this order; the reader takes its templates from it.
STRIP = "0123456789.-:x"

PALETTE = {
    "background": (16, 20, 24), "light_background": (236, 236, 228),
    "field": (0, 0, 0), "ink": (255, 255, 255), "button": (40, 40, 72),
    "selected": (0, 84, 150), "label": (120, 120, 130),
    # The betting signal: open, closed (the wheel spins), waiting (between rounds, stalled).
    "open": (0, 190, 60), "closed": (200, 30, 30), "waiting": (210, 160, 0),
}
PHASES = ("open", "closed", "waiting")

HISTORY_ROWS, HISTORY_PER_ROW = 2, 8
HISTORY_SHOWN = HISTORY_ROWS * HISTORY_PER_ROW
STREET_CELLS = 7        # 1000.00
CHIP_CELLS = 4          # 0.20, 1000
MAX_CHIPS = 12

# Text fields and their widths in glyphs; squares are one glyph high and as wide as they are high.
TEXT_CELLS = {
    "strip": len(STRIP), "round": 5, "result": 6, "timer": 5, "refused": 4,
    "balance": 10, "stake": 9, "selected": 7, "double": 2,
    **{f"history_{row}": 3 * HISTORY_PER_ROW - 1 for row in range(HISTORY_ROWS)},
    **{f"street_{s}": STREET_CELLS for s in range(1, 13)},
    **{f"chip_{i}": CHIP_CELLS for i in range(MAX_CHIPS)},
}
# What a person watching the page reads beside the values, in a grey below the reader's ink.
LABELS = {"round": "round", "result": "number", "timer": "s left", "refused": "refused",
          "balance": "balance", "stake": "stake", "selected": "chip",
          **{f"street_{s}": f"street {s}" for s in range(1, 13)}}
SQUARES = ("swatch_open", "swatch_closed", "swatch_waiting", "signal")
NAMES = tuple(TEXT_CELLS) + SQUARES


def key_color(name):
    """The key colour of a field: pure red with no green, told apart by blue, which nothing
    else on the page uses."""
    return (255, 0, 10 + 3 * NAMES.index(name))


def dot_size(scale):
    return max(2, round(3 * scale))


def box_size(name, dot):
    height = BOX_HEIGHT_DOTS * dot
    if name in SQUARES:
        return height, height
    return (ADVANCE * TEXT_CELLS[name] + 3) * dot, height


def _rows(chip_count):
    yield ["strip", "swatch_open", "swatch_closed", "swatch_waiting"]
    yield ["signal", "round", "result", "timer", "refused"]
    for row in range(HISTORY_ROWS):
        yield [f"history_{row}"]
    yield ["balance", "stake", "selected"]
    for first in (1, 5, 9):
        yield [f"street_{s}" for s in range(first, first + 4)]
    yield [f"chip_{i}" for i in range(chip_count)] + ["double"]


def layout(scale, chip_count, width):
    """[{name, x, y, w, h}] in page pixels, rows flowing left to right and wrapping at width."""
    if not 0 < chip_count <= MAX_CHIPS:
        raise ValueError(f"a table page shows 1 to {MAX_CHIPS} chips, not {chip_count}")
    dot = dot_size(scale)
    gap = 2 * dot
    left = top = 3 * dot
    fields, y = [], top
    for row in _rows(chip_count):
        x = left
        for name in row:
            w, h = box_size(name, dot)
            if x > left and x + w > width - left:
                x, y = left, y + h + gap
            fields.append({"name": name, "x": x, "y": y, "w": w, "h": h,
                           "cells": TEXT_CELLS.get(name, 0), "label": LABELS.get(name, "")})
            x += w + gap
        y += BOX_HEIGHT_DOTS * dot + gap
    return dot, fields


def history_text(numbers):
    """The history rows, latest first: each number in two places, one blank between."""
    numbers = list(numbers)[:HISTORY_SHOWN]
    return [" ".join(f"{n:>2}" for n in numbers[row * HISTORY_PER_ROW:(row + 1) * HISTORY_PER_ROW])
            for row in range(HISTORY_ROWS)]


def money_text(cents):
    return f"{cents // 100}.{cents % 100:02d}"
