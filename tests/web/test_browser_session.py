"""The host page served by the web host, in a real headless Chromium: the player chooses
Tollgrave, types the progression, saves, starts, and watches the rounds and the chart come in
until the result, told in the player's words with the record one click away as a page to read;
a start while another session runs is refused in the page, and saving the settings releases a
session that waits for them."""
import re
import time

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser_testing import console_errors, fill, players_words_faults, text_of
from web_testing import START

pytestmark = pytest.mark.browser


def chart_points(page):
    return len(page.find_element(By.ID, "balance_line").get_attribute("points").split())


def test_the_page_saves_the_settings_starts_a_session_and_follows_it(serve, tmp_path):
    host, page = serve("--pace", "0.15")
    page.get(host.url)
    wait = WebDriverWait(page, 60, poll_frequency=0.05)
    tables = wait.until(lambda d: Select(d.find_element(By.ID, "table_input")).options)
    assert "Evolution Lightning (EUR)" in [o.text for o in tables]
    page.find_element(By.ID, "start_button").click()
    assert "plays the Tollgrave strategy" in text_of(page, "session_error")

    Select(page.find_element(By.ID, "option_menu_strategy")).select_by_visible_text("Tollgrave")
    fill(page, "Tollgrave_progs", "2,3")
    fill(page, "initial_balance", "300")
    fill(page, "goal", "30")
    fill(page, "max_loss", "150")
    page.find_element(By.ID, "save_button").click()
    wait.until(lambda d: "Saved" in text_of(d, "settings_message"))
    # The saved settings in words, as the host wrote them for the engine.
    assert text_of(page, "form_data_preview").splitlines() == \
        ["Strategy: Tollgrave", "Progression: 2,3", "Base unit: 1"]
    assert host.settings_path.read_text().count('"Tollgrave_progs": "2,3"') == 1
    assert not page.find_element(By.ID, "unsaved_notice").is_displayed()

    with host.client() as client:
        assert client.get("/api/sessions").json()["total"] == 0, \
            "nothing started without Tollgrave"
    page.find_element(By.ID, "start_button").click()
    wait.until(lambda d: "playing" in text_of(d, "session_status"))
    seen = set()
    deadline = time.monotonic() + 120
    while not page.find_element(By.ID, "session_result").is_displayed():
        assert time.monotonic() < deadline, text_of(page, "session_status")
        seen.add(chart_points(page))
        time.sleep(0.05)
    rows = page.find_elements(By.CSS_SELECTOR, "#rounds_table tbody tr")
    assert len(rows) >= 3
    assert len(seen - {0}) >= 3, f"the chart grew through {sorted(seen)} points only"

    result = text_of(page, "result_text")
    assert re.match(r"(Won|Lost|Table Limit|Tied): final balance [\d,.]+ EUR \(start 300\.00, "
                    r"goal 330\.00, floor 150\.00\)", result), result
    with host.client() as client:
        session = client.get("/api/sessions/1").json()
        assert result.startswith(session["result"])
        assert text_of(page, "stop_text") == f"Stopped because {session['stop_reason']}."
        assert len(rows) == session["rounds_played"]
        assert chart_points(page) == len(client.get("/api/sessions/1/record").json()["spins"])
        links = {a.text: a.get_attribute("href")
                 for a in page.find_elements(By.CSS_SELECTOR, "#result_links a")}
        record = f"record #{session['record']['id']}"
        assert set(links) == {record, "report e-mail", "balance chart (PNG)",
                              "every round (CSV)"}
        for href in links.values():
            answer = client.get(href)
            assert answer.status_code == 200, href
            assert not answer.headers["content-type"].startswith("application/json"), href
        csv = client.get(links["every round (CSV)"]).text.splitlines()
        assert csv[0].startswith("round,number,street,stake,won")
        assert len(csv) == 1 + session["rounds_played"]
    assert players_words_faults(page, tmp_path, host.runtime) == []
    assert console_errors(page) == []

    # The record opens as a page to read, with the seed that plays the session again.
    page.get(links[record])
    assert page.find_element(By.TAG_NAME, "h1").text == record.replace("record", "Record")
    fields = page.find_element(By.CSS_SELECTOR, "table.fields").text
    assert f"Seed of the table {session['seed']}" in fields
    assert "Progression 2,3, then doubling" in fields
    assert len(page.find_elements(By.CSS_SELECTOR, "table.balances tbody tr")) == \
        chart_points_of(session, host)
    page.get(host.url)
    wait.until(lambda d: d.find_element(By.ID, "session_result").is_displayed())

    # Another session, started elsewhere, waits for its settings: the page's start is refused
    # and saves nothing (the session still waits), the page shows the session in the way, and
    # saving the settings releases it.
    with host.client() as client:
        other = client.post("/api/sessions", json=START)
    assert other.json() == {"id": 2, "state": "waiting_for_settings"}
    page.find_element(By.ID, "start_button").click()
    wait.until(lambda d: "one session plays at a time" in text_of(d, "session_error"))
    wait.until(lambda d: "Session 2 on Evolution Lightning: waiting for settings"
               in text_of(d, "session_status"))
    with host.client() as client:
        assert client.get("/api/settings").json()["document"] is None
        assert client.get("/api/sessions/2").json()["state"] == "waiting_for_settings"
    page.find_element(By.ID, "save_button").click()
    WebDriverWait(page, 120, poll_frequency=0.05).until(
        lambda d: d.find_element(By.ID, "session_result").is_displayed())
    assert re.match(r"(Won|Lost|Table Limit|Tied): final balance [\d,.]+ EUR \(start 100\.00",
                    text_of(page, "result_text"))
    assert console_errors(page) == []


def chart_points_of(session, host):
    with host.client() as client:
        return len(client.get(f"/api/sessions/{session['id']}/record").json()["balances"])
