"""Headless Chromium from the system's packages, driven by Selenium through Debian's
chromedriver, with nothing leaving the machine; and the host page as the web host serves it, with
the helpers its tests share."""
import os
import re
import shutil

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from web_host_testing import WebHost

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def chromium(profile_dir, window="1280,1024"):
    """A new driver; the caller quits it. Console messages are kept for get_log("browser")."""
    for program in (CHROMIUM, CHROMEDRIVER):
        assert shutil.which(program), f"{program} missing: apt-get install chromium chromium-driver"
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in [
        "--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
        f"--user-data-dir={profile_dir}", f"--window-size={window}",
        # Nothing leaves the machine: no proxy reachable (loopback addresses bypass it),
        # no name resolves but this machine's address, and none of the browser's own
        # background traffic.
        "--proxy-server=http://127.0.0.1:9",
        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-default-apps", "--disable-extensions", "--disable-domain-reliability",
        "--disable-client-side-phishing-detection", "--no-first-run", "--no-pings",
        "--metrics-recording-only", "--safebrowsing-disable-auto-update",
    ]:
        options.add_argument(flag)
    width, height = map(int, window.split(","))
    if width < 500:
        # Narrower than a desktop window can be: the screen of a phone, as its browser has it.
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {
            "width": width, "height": height, "pixelRatio": 3.0, "touch": True, "mobile": True}})
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses its sandbox as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


# A host that takes no progression with a start refuses the page's first try (400 on the
# field "progression") and the page starts again without it: that refusal is expected.
START_WITHOUT_PROGRESSION = re.compile(r"/api/sessions - .* status of 400")


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"
            and not START_WITHOUT_PROGRESSION.search(entry["message"])]


# -- the host page served by the web host ---------------------------------------------------

WAIT = 120  # a hang, not a slow machine


class Served:
    """A web host on a fresh runtime folder and a browser on its page; ``close`` ends both."""

    def __init__(self, folder, *options, window="1280,1024"):
        self.host = WebHost(folder / "runtime", *options)
        try:
            self.page = chromium(folder / "profile", window=window)
        except BaseException:
            self.host.close()
            raise

    def close(self):
        try:
            self.page.quit()
        finally:
            self.host.close()


def fill(page, name, text):
    field = page.find_element(By.NAME, name)
    field.clear()
    field.send_keys(text)


def text_of(page, element_id):
    return page.find_element(By.ID, element_id).text


def wait_until(page, condition, timeout=WAIT):
    return WebDriverWait(page, timeout, poll_frequency=0.05).until(condition)


def rows_shown(page):
    return page.execute_script("return document.querySelectorAll('#rounds_table tbody tr').length")


def players_words_faults(page, *paths):
    """What the page shows that a player should never read: JSON, engine field names, the seed,
    a server path (``paths``), and links that open JSON."""
    text = page.execute_script("return document.body.innerText")
    hrefs = page.execute_script(
        "return [...document.querySelectorAll('a')].map(a => a.getAttribute('href'))")
    faults = [f"JSON on the page: {line!r}" for line in text.splitlines()
              if line.strip().startswith(("{", "[")) or '":' in line]
    faults += [f"a field name: {word}" for word in
               re.findall(r"\b[a-z][a-z0-9]*_[a-z0-9_]+\b", text)]
    faults += [f"the seed: {line!r}" for line in text.splitlines() if "seed" in line.lower()]
    faults += [f"a server path: {path}" for path in map(str, paths) if path in text]
    faults += [f"a link to JSON: {href}" for href in hrefs
               if href and re.search(r"^/api/(sessions/\d+|records/\d+)(/record)?$", href)]
    return faults
