"""The installed page in a real browser: headless Chromium from the system's
packages, driven by Selenium, loading the page from the file system."""
import pytest

from browser_testing import chromium, console_errors
from installer_testing import fresh_ui, run_install

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

pytestmark = pytest.mark.browser


@pytest.fixture(scope="module")
def page(tmp_path_factory):
    ui = fresh_ui(tmp_path_factory.mktemp("browser") / "ui")
    done = run_install(ui)
    assert done.returncode == 0 and done.stdout == "", done.stdout + done.stderr
    driver = chromium(tmp_path_factory.mktemp("chromium-profile"))
    try:
        driver.get((ui / "index.html").as_uri())
        yield driver
    finally:
        driver.quit()


def container_shown(driver):
    return driver.find_element(By.ID, "Tollgrave-progs-container").is_displayed()


def test_tollgrave_option_shows_and_hides_its_progression_row(page):
    strategy = Select(page.find_element(By.ID, "option_menu_strategy"))
    assert [o.get_attribute("value") for o in strategy.options].count("Tollgrave") == 1
    assert not container_shown(page)

    strategy.select_by_visible_text("Tollgrave")
    assert container_shown(page)
    progression = page.find_element(By.NAME, "Tollgrave_progs")
    progression.send_keys("2,4,6")
    assert progression.get_attribute("value") == "2,4,6"

    page.find_element(By.ID, "save_button").click()
    saved = page.find_element(By.ID, "form_data_preview").text.splitlines()
    assert "Strategy: Tollgrave" in saved and "Progression: 2,4,6" in saved

    strategy.select_by_visible_text("Brasswell")
    assert not container_shown(page)
    strategy.select_by_visible_text("Pellucid")
    assert not container_shown(page)
    assert page.find_element(By.ID, "pellucid-center-container").is_displayed()

    assert console_errors(page) == []
