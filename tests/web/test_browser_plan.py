"""The plan before a session, in headless Chromium: the exact odds of the form's settings shown as
the player types them, a refusal in the page's own words, and the advisor's plan that one button
puts into the form; then, played, its live chance under the balance chart."""
import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser_testing import chromium, console_errors
from web_host_testing import WebHost

pytestmark = pytest.mark.browser

WAIT = 60


@pytest.fixture
def served(tmp_path):
    host = WebHost(tmp_path / "runtime", "--pace", "0")
    driver = chromium(tmp_path / "profile")
    try:
        yield host, driver
    finally:
        driver.quit()
        host.close()


def fill(page, name, text):
    field = page.find_element(By.NAME, name)
    field.clear()
    field.send_keys(text)


def text_of(page, element_id):
    return page.find_element(By.ID, element_id).text


def test_the_odds_follow_the_typing_and_the_advice_fills_the_form(served):
    host, page = served
    page.get(host.url)
    wait = WebDriverWait(page, WAIT, poll_frequency=0.05)
    wait.until(lambda d: Select(d.find_element(By.ID, "table_input")).options)
    Select(page.find_element(By.ID, "option_menu_strategy")).select_by_visible_text("Tollgrave")
    fill(page, "Tollgrave_progs", "2,3")
    fill(page, "initial_balance", "100")
    fill(page, "goal", "20")
    fill(page, "max_loss", "50")
    plan = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 20,
            "max_loss": 50, "progression": "2,3"}
    with host.client() as client:
        odds = client.get("/api/odds", params=plan).json()["plan"]
        advice = client.post("/api/advice", json=plan).json()
    want = f"Won {100 * odds['won']:.2f}%, lost {100 * odds['lost']:.2f}%"
    wait.until(lambda d: want in text_of(d, "plan_odds"))
    assert f"above the start {100 * odds['above_start']:.2f}%" in text_of(page, "plan_odds")

    # A loss limit above the balance: refused, in the page's words, never the server's.
    fill(page, "max_loss", "500")
    wait.until(lambda d: "Loss limit must not be more than the balance" in text_of(d, "plan_odds"))
    fill(page, "max_loss", "50")
    wait.until(lambda d: want in text_of(d, "plan_odds"))

    page.find_element(By.ID, "advice_button").click()
    use = page.find_element(By.ID, "use_advice_button")
    wait.until(lambda d: use.is_displayed())
    best, fill_in = advice["best"], advice["fill"]
    assert f"won {100 * best['won']:.2f}%" in text_of(page, "plan_advice")
    use.click()
    field = lambda name: page.find_element(By.NAME, name).get_attribute("value")  # noqa: E731
    assert [float(field("base_unit")), float(field("goal")), float(field("max_loss")),
            field("Tollgrave_progs")] == \
        [fill_in["base_unit"], fill_in["goal"], fill_in["max_loss"], fill_in["progression"]]
    # The odds then shown are the advised plan's.
    wait.until(lambda d: f"Won {100 * best['won']:.2f}%" in text_of(d, "plan_odds"))
    # Played, the plan's live chance is drawn under the balance chart.
    page.find_element(By.ID, "save_button").click()
    wait.until(lambda d: "Saved" in text_of(d, "settings_message"))
    page.find_element(By.ID, "start_button").click()
    wait.until(lambda d: d.find_element(By.ID, "session_result").is_displayed())
    assert page.find_element(By.ID, "chance_panel").is_displayed()
    assert "Chance of reaching the goal from round" in text_of(page, "chance_text")
    assert page.find_elements(By.CSS_SELECTOR, "#chance_chart .chance-line")

    # The refused plan's 400 is the browser's own network line; nothing else went wrong.
    assert [e for e in console_errors(page)
            if not (e["source"] == "network" and "/api/odds?" in e["message"]
                    and "400" in e["message"])] == []
