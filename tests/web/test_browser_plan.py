"""The plan before a session, in headless Chromium: the exact odds of the form's settings shown as
the player types them (all four results, and a sign while the host solves), a refusal in the
page's own words, and the advisor's plan that one button puts into the form. Start plays what
the form shows: a plan typed but not saved is saved and played, a plan that cannot be saved
starts nothing, and a reload finds every saved value as it was."""
import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from browser_testing import console_errors, fill, text_of, wait_until

pytestmark = pytest.mark.browser


def choose_tollgrave(page, progression):
    wait_until(page, lambda d: Select(d.find_element(By.ID, "table_input")).options)
    Select(page.find_element(By.ID, "option_menu_strategy")).select_by_visible_text("Tollgrave")
    fill(page, "Tollgrave_progs", progression)


def value(page, name):
    return page.find_element(By.NAME, name).get_attribute("value")


def ended(client, number):
    found = client.get(f"/api/sessions/{number}").json()
    return found if found["state"] in ("done", "failed", "cancelled") else None


def test_the_odds_follow_the_typing_and_the_advice_is_the_plan_that_plays(serve):
    host, page = serve("--pace", "0")
    page.get(host.url)
    choose_tollgrave(page, "2,3")
    fill(page, "initial_balance", "100")
    fill(page, "goal", "20")
    fill(page, "max_loss", "50")
    assert page.find_element(By.ID, "plan_working").is_displayed(), "no sign of the solve"
    plan = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 20,
            "max_loss": 50, "progression": "2,3"}
    with host.client() as client:
        odds = client.get("/api/odds", params=plan).json()["plan"]
        advice = client.post("/api/advice", json=plan).json()
    want = f"Won {100 * odds['won']:.2f}%, lost {100 * odds['lost']:.2f}%, table limit " \
           f"{100 * odds['table_limit']:.2f}%, tied {100 * odds['tied']:.2f}%"
    wait_until(page, lambda d: want in text_of(d, "plan_odds"))
    assert f"above the start {100 * odds['above_start']:.2f}%" in text_of(page, "plan_odds")
    assert not page.find_element(By.ID, "plan_working").is_displayed()

    # A loss limit above the balance: refused, in the page's words, never the server's.
    fill(page, "max_loss", "500")
    wait_until(page, lambda d: "Loss limit must not be more than the balance"
               in text_of(d, "plan_odds"))
    fill(page, "max_loss", "50")
    wait_until(page, lambda d: want in text_of(d, "plan_odds"))

    page.find_element(By.ID, "advice_button").click()
    use = page.find_element(By.ID, "use_advice_button")
    wait_until(page, lambda d: use.is_displayed())
    best, fill_in = advice["best"], advice["fill"]
    assert f"won {100 * best['won']:.2f}%" in text_of(page, "plan_advice")
    use.click()
    assert [float(value(page, "base_unit")), float(value(page, "goal")),
            float(value(page, "max_loss")), value(page, "Tollgrave_progs")] == \
        [fill_in["base_unit"], fill_in["goal"], fill_in["max_loss"], fill_in["progression"]]
    # The odds then shown are the advised plan's, and the page says the form is not saved.
    wait_until(page, lambda d: f"Won {100 * best['won']:.2f}%" in text_of(d, "plan_odds"))
    assert page.find_element(By.ID, "unsaved_notice").is_displayed()

    # Start with nothing saved: the advised plan is saved and played.
    page.find_element(By.ID, "start_button").click()
    wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
    with host.client() as client:
        played = client.get("/api/sessions/1").json()
    assert played["base_unit"] == fill_in["base_unit"]
    assert [played["goal"], played["max_loss"]] == [fill_in["goal"], fill_in["max_loss"]]
    assert ",".join(map(str, played["progression"])) == fill_in["progression"]
    # Played, the plan's chance is drawn under the balance chart, final once it has ended.
    assert page.find_element(By.ID, "chance_panel").is_displayed()
    assert text_of(page, "chance_title").endswith("(final)")
    assert text_of(page, "chance_text").startswith("The session has ended")
    assert page.find_elements(By.CSS_SELECTOR, "#chance_chart .chance-line")

    # The refused plan's 400 is the browser's own network line; nothing else went wrong.
    assert [e for e in console_errors(page)
            if not (e["source"] == "network" and "/api/odds?" in e["message"]
                    and "400" in e["message"])] == []


def test_start_plays_the_form_and_a_reload_restores_what_was_saved(serve):
    host, page = serve("--pace", "0")
    page.get(host.url)
    choose_tollgrave(page, "2,3")
    page.find_element(By.ID, "save_button").click()
    wait_until(page, lambda d: "Saved" in text_of(d, "settings_message"))

    # Changed after the save: the page says so, and Start plays the plan the form shows.
    fill(page, "Tollgrave_progs", "2,4")
    assert page.find_element(By.ID, "unsaved_notice").is_displayed()
    page.find_element(By.ID, "start_button").click()
    wait_until(page, lambda d: d.find_element(By.ID, "session_result").is_displayed())
    with host.client() as client:
        assert client.get("/api/sessions/1").json()["progression"] == [2, 4]
    assert "progression 2,4, then doubling" in text_of(page, "session_plays")

    # A plan the host refuses to save starts nothing, and the page says the form is not saved.
    fill(page, "Tollgrave_progs", "2,x")
    page.find_element(By.ID, "start_button").click()
    wait_until(page, lambda d: "the form is not saved" in text_of(d, "session_error"))
    assert text_of(page, "Tollgrave_progs_error").startswith("Progression must be whole numbers")
    with host.client() as client:
        assert client.get("/api/sessions").json()["total"] == 1

    # A base unit off the list of suggestions, saved: a new visit of the page finds it.
    fill(page, "Tollgrave_progs", "3")
    fill(page, "base_unit", "4.2")
    page.find_element(By.ID, "save_button").click()
    wait_until(page, lambda d: "Saved" in text_of(d, "settings_message"))
    with host.client() as client:
        assert client.get("/api/settings").json()["document"]["base_unit"] == "4.2"
    page.execute_script("localStorage.clear()")
    page.refresh()
    wait_until(page, lambda d: value(d, "base_unit") == "4.2")
    assert value(page, "Tollgrave_progs") == "3"
    assert Select(page.find_element(By.ID, "option_menu_strategy")) \
        .first_selected_option.text == "Tollgrave"
    assert not page.find_element(By.ID, "unsaved_notice").is_displayed()


def test_a_live_chance_that_is_not_exact_says_how_it_was_found(serve):
    # Past the live chance's cap of exact states, from the first rounds on: the page labels the
    # figure with its interval rather than showing it as exact.
    host, page = serve("--pace", "0.05")
    page.get(host.url)
    choose_tollgrave(page, "2,3")
    for name, amount in (("base_unit", "0.2"), ("initial_balance", "1000"), ("goal", "400"),
                         ("max_loss", "500")):
        fill(page, name, amount)
    page.find_element(By.ID, "start_button").click()
    wait_until(page, lambda d: "Monte Carlo estimate; 95% interval" in text_of(d, "chance_text")
               or "proven to lie between" in text_of(d, "chance_text"), timeout=60)
    page.find_element(By.ID, "stop_button").click()
    assert not console_errors(page)
