"""Headless Chromium from the system's packages, driven by Selenium through Debian's
chromedriver, with nothing leaving the machine."""
import os
import shutil

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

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
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses its sandbox as root
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
