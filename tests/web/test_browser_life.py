"""The page as a player sees it through a session's whole life, in headless Chromium: a chart that
shows the swings, a reload after the end, a server restarted or stopped with the page open, and a
long session joined late. Screenshots go to build/screenshots/ (kept by CI, not committed)."""
import signal
import time
from pathlib import Path

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser_testing import (WAIT, chromium, console_errors, fill, rows_shown, text_of,
                             wait_until)
from web_host_testing import WebHost
from web_testing import ENDED, START, TOLLGRAVE, wait_for_state

pytestmark = pytest.mark.browser

SHOTS = Path(__file__).resolve().parents[2] / "build" / "screenshots"
LONG = {"table": "Lightning", "base_unit": 0.2, "initial_balance": 1_000_000,
        "goal": 1_000_000, "max_loss": 1_000_000}
ROW_CAP = 2000  # rows the page keeps in its rounds table


def shoot(page, name):
    SHOTS.mkdir(parents=True, exist_ok=True)
    page.save_screenshot(str(SHOTS / f"{name}.png"))


@pytest.fixture
def browser(tmp_path):
    driver = chromium(tmp_path / "profile", window="1400,1300")
    yield driver
    driver.quit()


def choose_tollgrave(page, progression="2,3", told="Saved"):
    wait_until(page, lambda d: Select(d.find_element(By.ID, "table_input")).options)
    Select(page.find_element(By.ID, "option_menu_strategy")).select_by_visible_text("Tollgrave")
    fill(page, "Tollgrave_progs", progression)
    page.find_element(By.ID, "save_button").click()
    wait_until(page, lambda d: told in text_of(d, "settings_message"))


def chart_state(page):
    """What the balance chart shows: its polyline, its labels with their boxes, its limits."""
    return page.execute_script("""
        const svg = document.getElementById('balance_chart');
        const box = svg.viewBox.baseVal;
        const texts = [...svg.querySelectorAll('text')].filter(t => t.textContent &&
            getComputedStyle(t).display !== 'none').map(t => {
                const b = t.getBBox();
                return {text: t.textContent, x: b.x, y: b.y, right: b.x + b.width,
                        bottom: b.y + b.height, cls: t.getAttribute('class')};
            });
        const shown = id => getComputedStyle(document.getElementById(id)).display !== 'none';
        return {width: box.width, height: box.height, texts: texts,
                points: document.getElementById('balance_line').getAttribute('points')
                    .split(' ').filter(Boolean).length,
                goal: shown('chart_goal'), floor: shown('chart_floor')};
    """)


def number(text):
    return float(text.replace(",", ""))


def test_the_chart_shows_the_swings_by_round_and_a_reload_after_the_end_keeps_it(tmp_path,
                                                                                 browser):
    host = WebHost(tmp_path / "runtime", "--pace", "0.05")
    page = browser
    try:
        page.get(host.url)
        choose_tollgrave(page)
        fill(page, "initial_balance", "1000")
        fill(page, "goal", "40")
        fill(page, "max_loss", "900")
        fill(page, "base_unit", "0.5")
        # The odds card with the plan's odds for the README's picture (a solve of a few seconds).
        wait_until(page, lambda d: text_of(d, "plan_odds").startswith("Won "))
        page.find_element(By.ID, "start_button").click()
        wait_until(page, lambda d: "playing, round" in text_of(d, "session_status"))
        # Mid-session for the README's picture: some swings in, or the end if it comes first.
        wait_until(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr")) >= 24
                   or d.find_element(By.ID, "session_result").is_displayed())
        shoot(page, "web-host-mid-session")
        wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
        shoot(page, "web-host-done")
        with host.client() as client:
            session = client.get("/api/sessions/1").json()
            balances = client.get("/api/sessions/1/record").json()["balances"]
        assert "base unit 0.5 EUR per street on 9 streets, progression 2,3, then doubling" \
            in text_of(page, "session_plays")
        assert session["base_unit"] == 0.5
        assert {k: session["settings"][k] for k in TOLLGRAVE} == TOLLGRAVE
        # Start saved the form as it showed it: the base unit with the strategy's fields; the
        # amounts go with the start.
        assert session["settings"]["base_unit"] == "0.5"
        assert not {"initial_balance", "table"} & set(session["settings"])

        chart = chart_state(page)
        assert chart["points"] == len(balances)
        for label in chart["texts"]:
            assert 0 <= label["x"] and label["right"] <= chart["width"], label
            assert 0 <= label["y"] and label["bottom"] <= chart["height"], label
        levels = [number(t["text"]) for t in chart["texts"]
                  if t["cls"] == "chart-label" and t["text"][0].isdigit()]
        low, high, span = min(balances), max(balances), max(balances) - min(balances)
        # Fitted to the balance as played, not stretched from the floor (100) to the goal.
        assert low - span <= min(levels) and max(levels) <= high + span, (levels, balances)
        assert chart["floor"] is False, "the floor at 100.00 is far out of the balance's range"
        rounds = [int(t["text"]) for t in chart["texts"] if "chart-x-label" in t["cls"]]
        assert len(rounds) >= 2 and rounds == sorted(rounds) and rounds[0] >= 1
        assert rounds[-1] <= session["rounds_played"]
        assert "round" in [t["text"] for t in chart["texts"]]

        # A reload after the end shows that session's result, and the form as it was.
        result = text_of(page, "result_text")
        page.refresh()
        wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
        assert text_of(page, "result_text") == result
        assert page.find_element(By.NAME, "initial_balance").get_attribute("value") == "1000"
        assert page.find_element(By.NAME, "Tollgrave_progs").get_attribute("value") == "2,3"
        assert page.find_element(By.NAME, "Tollgrave_progs").is_displayed()
        assert page.find_element(By.NAME, "base_unit").get_attribute("value") == "0.5"
        assert page.find_element(By.CSS_SELECTOR, "label[for=Tollgrave_progs_input]").text == \
            "Progression"
        history = page.find_elements(By.CSS_SELECTOR, "#history_body tr")
        assert len(history) == 1 and "session 1" in history[0].text
        shoot(page, "web-host-reloaded")
        assert console_errors(page) == []
        status, _, output = host.interrupt(timeout=WAIT)
        assert status == 0, output
    finally:
        host.close()

    # Restarted, the server has played nothing yet: a reload shows the last session from the
    # records, with its links.
    again = WebHost(tmp_path / "runtime", "--pace", "0", "--port", str(host.port))
    try:
        page.refresh()
        wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
        assert text_of(page, "session_status").startswith(
            f"Last session: record #{session['record']['id']} on Evolution Lightning, "
            f"{session['result']}, balance ")
        assert text_of(page, "stop_text") == f"Stopped because {session['stop_reason']}."
        links = page.find_elements(By.CSS_SELECTOR, "#result_links a")
        assert [a.text for a in links] == [f"record #{session['record']['id']}",
                                           "report e-mail", "balance chart (PNG)"]
        with again.client() as client:
            for a in links:
                assert client.get(a.get_attribute("href")).status_code == 200
    finally:
        again.close()


def test_refusals_are_shown_beside_their_fields_in_the_pages_words(tmp_path, browser):
    host = WebHost(tmp_path / "runtime", "--pace", "0")
    page = browser
    try:
        page.get(host.url)
        choose_tollgrave(page, progression="2,x", told="Not saved")
        assert text_of(page, "Tollgrave_progs_error") == \
            "Progression must be whole numbers separated by commas, e.g. 2,4,6"
        fill(page, "Tollgrave_progs", "2,3")
        page.find_element(By.ID, "save_button").click()
        wait_until(page, lambda d: not d.find_element(By.ID, "Tollgrave_progs_error")
                   .is_displayed())
        fill(page, "initial_balance", "")
        fill(page, "max_loss", "50")
        page.find_element(By.ID, "start_button").click()
        assert text_of(page, "initial_balance_error") == "Balance must be a number"
        fill(page, "initial_balance", "40")
        page.find_element(By.ID, "start_button").click()
        assert text_of(page, "max_loss_error") == "Loss limit must not be more than the balance"
        shoot(page, "web-host-refusals")
        texts = page.find_element(By.TAG_NAME, "body").text
        for raw in ("must be a number, not", "invalid literal", "initial_balance", str(tmp_path)):
            assert raw not in texts
        with host.client() as client:
            assert client.get("/api/sessions").json()["total"] == 0
    finally:
        host.close()


def follow_a_long_session(host, page):
    with host.client() as client:
        assert client.post("/api/settings", json=TOLLGRAVE).status_code == 200
        number = client.post("/api/sessions", json=LONG).json()["id"]
    page.get(host.url)
    wait_until(page, lambda d: len(d.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr")) >= 3)
    return number


def test_a_restart_mid_session_never_shows_the_next_session_in_the_old_view(tmp_path, browser):
    runtime = tmp_path / "runtime"
    first = WebHost(runtime, "--pace", "0.2")
    page = browser
    try:
        number = follow_a_long_session(first, page)
        first.proc.send_signal(signal.SIGKILL)     # gone at once, no end sent
        first.proc.wait(30)
        wait_until(page, lambda d: "Connection lost" in text_of(d, "connection_status"))
        rows = len(page.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr"))
        shoot(page, "web-host-connection-lost")
    finally:
        first.close()

    second = WebHost(runtime, "--pace", "0", "--port", str(first.port))
    try:
        with second.client() as client:
            assert client.post("/api/settings", json=TOLLGRAVE).status_code == 200
            other = client.post("/api/sessions", json=START).json()["id"]
            assert other == number + 1
            wait_for_state(client, other, ENDED)
        wait_until(page, lambda d: "is not on this host any more" in
                   text_of(d, "connection_status"))
        assert f"Session {number} is not on this host any more" in \
            text_of(page, "connection_status")
        assert "saved nothing" in text_of(page, "connection_status")
        assert len(page.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr")) == rows
        assert text_of(page, "session_status").startswith(f"Session {number} on ")
        assert page.find_element(By.ID, "start_button").is_enabled()
        assert not page.find_element(By.ID, "stop_button").is_enabled()
        shoot(page, "web-host-after-restart")
    finally:
        second.close()


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGTERM], ids=["ctrl-c", "sigterm"])
def test_ctrl_c_with_the_page_open_shows_the_end(tmp_path, browser, sig):
    host = WebHost(tmp_path / "runtime", "--pace", "0.2")
    page = browser
    try:
        follow_a_long_session(host, page)
        status, _, output = host.interrupt(timeout=WAIT, sig=sig)
        assert status == 0, output
        # Not an ordinary stop: the page says the host has gone, and that nothing was saved.
        wait_until(page, lambda d: "ended when the host shut down" in text_of(d, "session_status"))
        assert text_of(page, "connection_status").startswith("The host has shut down")
        assert "saved nothing" in text_of(page, "connection_status")
        assert text_of(page, "result_text") == \
            "Ended by the host\u2019s shutdown: nothing was saved."
        assert page.find_element(By.ID, "start_button").is_enabled()
        assert not page.find_element(By.ID, "stop_button").is_enabled()
        shoot(page, f"web-host-{sig.name.lower()}")
    finally:
        host.close()


def test_a_long_session_joined_late_is_drawn_once(tmp_path, browser):
    host = WebHost(tmp_path / "runtime", "--pace", "0")
    page = browser
    try:
        with host.client() as client:
            # Seed 3 with a flat progression plays past 12,000 rounds before the table's limit.
            assert client.post("/api/settings", json={**TOLLGRAVE, "Tollgrave_progs": "1"}) \
                .status_code == 200
            number = client.post("/api/sessions", json={**LONG, "seed": 3}).json()["id"]
            deadline = time.monotonic() + WAIT
            while (found := client.get(f"/api/sessions/{number}").json())["rounds_played"] \
                    < 12_000:
                assert found["state"] not in ENDED and time.monotonic() < deadline, found["state"]
                time.sleep(0.2)
            assert client.post(f"/api/sessions/{number}/stop").status_code == 202
            ended = wait_for_state(client, number, ENDED)
        began = time.monotonic()
        page.get(host.url)
        wait_until(page, lambda d: "stopped before it ended" in text_of(d, "session_status"))
        rows = rows_shown(page)
        took = time.monotonic() - began
        print(f"\n{ended['rounds_played']:,} rounds joined late: shown in {took:.1f} s")
        # The last rows, newest first; the whole session one click away.
        assert rows == ROW_CAP and ended["rounds_played"] >= 12_000
        newest = page.find_element(By.CSS_SELECTOR, "#rounds_table tbody tr td").text
        assert newest == str(ended["rounds_played"])
        assert text_of(page, "rounds_note").startswith(
            f"The table shows the last 2,000 of {ended['rounds_played']:,} rounds.")
        whole = page.find_element(By.CSS_SELECTOR, "#rounds_note a").get_attribute("href")
        with host.client() as client:
            assert len(client.get(whole).text.splitlines()) == 1 + ended["rounds_played"]
        # The page answers at once after the replay.
        assert page.execute_script("return 1 + 1") == 2
        # Decimated to the chart's width: the lowest and highest of each bucket of rounds.
        assert 1000 < chart_state(page)["points"] <= 2 * 1024 + 1
        shoot(page, "web-host-long-session")
        assert console_errors(page) == []
    finally:
        host.close()


def test_a_chart_the_host_cannot_draw_is_a_warning_on_a_saved_session(tmp_path, browser):
    runtime = tmp_path / "runtime"
    host = WebHost(runtime, "--pace", "0")
    page = browser
    try:
        (runtime / "host-data").mkdir(exist_ok=True)
        (runtime / "host-data" / "charts").write_text("not a folder")
        page.get(host.url)
        choose_tollgrave(page)
        page.find_element(By.ID, "start_button").click()
        wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
        assert text_of(page, "warning_text") == ("The record and the report are saved, but the "
                                                 "host could not draw the balance chart.")
        assert not page.find_element(By.ID, "session_error").is_displayed()
        assert [a.text for a in page.find_elements(By.CSS_SELECTOR, "#result_links a")] == \
            ["record #1", "report e-mail", "every round (CSV)"]
        body = page.find_element(By.TAG_NAME, "body").text
        assert "failed" not in body and str(tmp_path) not in body
        shoot(page, "web-host-chart-warning")
    finally:
        host.close()


def test_a_long_fast_session_keeps_the_last_rows_and_its_chart_ends_at_the_last_round(
        tmp_path, browser):
    host = WebHost(tmp_path / "runtime", "--pace", "0.0005")
    page = browser
    try:
        with host.client() as client:
            assert client.post("/api/settings", json={**TOLLGRAVE, "Tollgrave_progs": "1"}) \
                .status_code == 200
            number = client.post("/api/sessions", json={**LONG, "seed": 3}).json()["id"]
        page.get(host.url)
        most = 0
        while True:
            most = max(most, rows_shown(page))
            shown = page.execute_script("return HostPage.view && HostPage.view.played()")
            if shown and shown >= 4000:
                break
            assert "playing" in text_of(page, "session_status") or not shown
            time.sleep(0.1)
        page.find_element(By.ID, "stop_button").click()
        wait_until(page, lambda d: "stopped before it ended" in text_of(d, "session_status"))
        with host.client() as client:
            stopped = client.get(f"/api/sessions/{number}").json()
        assert max(most, rows_shown(page)) == ROW_CAP
        assert text_of(page, "rounds_note").startswith(
            f"The table shows the last 2,000 of {stopped['rounds_played']:,} rounds.")
        # The chart ends at the session's last bet, a stopped session's too, at the plot's
        # right edge.
        assert page.execute_script("return HostPage.view.chart.xs.slice(-1)[0]") == \
            stopped["bets"]
        chart = chart_state(page)
        assert chart["points"] <= 2 * 1024 + 1
        last_x = float(page.find_element(By.ID, "balance_line").get_attribute("points")
                       .split()[-1].split(",")[0])
        assert abs(last_x - (chart["width"] - 16)) < 0.06
        # An ordinary stop: once the page has asked the host again, nothing says it has gone.
        wait_until(page, lambda d: "stopped" in text_of(d, "history_body"))
        assert not page.find_element(By.ID, "connection_status").is_displayed()
        assert text_of(page, "session_status").endswith("saves nothing")
        assert console_errors(page) == []
    finally:
        host.close()
