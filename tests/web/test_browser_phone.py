"""The host page on a phone's screen (390x844), in headless Chromium: it never scrolls sideways,
the rounds' Bet and Balance cells are on the screen, and the chart's labels are readable."""
from pathlib import Path

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser_testing import console_errors, fill, wait_until

pytestmark = pytest.mark.browser

SHOTS = Path(__file__).resolve().parents[2] / "build" / "screenshots"

LAYOUT = """
    const width = window.innerWidth;
    const box = e => e.getBoundingClientRect();
    const headers = [...document.querySelectorAll('#rounds_table th')];
    const cell = name => headers.findIndex(th => th.textContent === name);
    const row = document.querySelector('#rounds_table tbody tr');
    const visible = t => t.textContent && getComputedStyle(t).display !== 'none';
    const labels = [...document.querySelectorAll('#balance_chart text, #chance_chart text')]
        .filter(visible).map(t => ({text: t.textContent, height: box(t).height,
                                     left: box(t).left, right: box(t).right}));
    const onScreen = e => box(e).left >= 0 && box(e).right <= width && box(e).width > 0;
    return {width: width, scroll: document.documentElement.scrollWidth,
            headers: ['Bet', 'Balance'].map(n => onScreen(headers[cell(n)])),
            cells: row ? ['Bet', 'Balance'].map(n => onScreen(row.cells[cell(n)])) : null,
            labels: labels};
"""


def test_a_phone_sees_the_whole_page_without_scrolling_sideways(serve):
    host, page = serve("--pace", "0.03", window="390,844")
    page.get(host.url)
    wait_until(page, lambda d: Select(d.find_element(By.ID, "table_input")).options)
    Select(page.find_element(By.ID, "option_menu_strategy")).select_by_visible_text("Tollgrave")
    fill(page, "Tollgrave_progs", "2,3")
    fill(page, "initial_balance", "1000")
    fill(page, "goal", "40")
    fill(page, "max_loss", "900")
    fill(page, "base_unit", "0.5")
    page.find_element(By.ID, "start_button").click()
    wait_until(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr")) >= 12
               or d.find_element(By.ID, "session_result").is_displayed())
    playing = page.execute_script(LAYOUT)
    SHOTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(SHOTS / "web-host-phone.png"))
    wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
    ended = page.execute_script(LAYOUT)

    assert playing["width"] <= 400, "not a phone's width"
    for layout in (playing, ended):
        assert layout["scroll"] <= layout["width"], "the page scrolls sideways"
        assert layout["headers"] == [True, True] and layout["cells"] == [True, True]
        assert len(layout["labels"]) >= 6
        for label in layout["labels"]:
            assert label["height"] >= 9, label
            assert 0 <= label["left"] and label["right"] <= layout["width"], label
    assert console_errors(page) == []
