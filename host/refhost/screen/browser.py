"""The browser that shows the table page: Chromium from the system's packages, in kiosk mode,
as the session's own child process, with nothing leaving the machine."""
import os
import shutil
import signal
import subprocess
import tempfile

from .reader import ScreenError

CANDIDATES = ("chromium", "chromium-browser", "google-chrome")


class NoBrowser(ScreenError):
    """Chromium is not installed, or would not start."""


def find():
    for name in CANDIDATES:
        path = shutil.which(name)
        if path:
            return path
    raise NoBrowser("Chromium is not installed (apt-get install chromium, or "
                    "scripts/run-main --screen, which installs it)")


class Browser:
    def __init__(self, url, size, program=None):
        self.url = url
        self.size = size
        self.program = program or find()
        self.process = None
        self._profile = None

    def start(self):
        self._profile = tempfile.TemporaryDirectory(prefix="tollgrave-screen-")
        # The browser's own temporary files (its singleton socket) go with its profile, so
        # that nothing of it is left behind when it is ended.
        own = os.path.join(self._profile.name, "tmp")
        os.mkdir(own)
        width, height = self.size
        flags = [
            "--kiosk", f"--user-data-dir={os.path.join(self._profile.name, 'profile')}",
            "--window-position=0,0", f"--window-size={width},{height}",
            # One CSS pixel to one screen pixel, colours as the page asks.
            "--force-device-scale-factor=1", "--force-color-profile=srgb",
            "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
            "--disable-translate", "--disable-infobars", "--noerrdialogs",
            "--disable-session-crashed-bubble", "--password-store=basic",
            # Nothing leaves the machine: no proxy is reachable, no name resolves but this one.
            "--proxy-server=http://127.0.0.1:9",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--disable-extensions", "--no-pings",
        ]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")    # Chromium refuses its sandbox as root
        try:
            self.process = subprocess.Popen(
                [self.program, *flags, self.url], env={**os.environ, "TMPDIR": own},
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        except OSError as e:
            raise NoBrowser(f"{self.program} would not start ({e})") from None
        return self

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        """Ends the browser and every process it started (its own process group)."""
        if self.process is not None:
            if self.process.poll() is None:
                _signal_group(self.process.pid, signal.SIGTERM)
                try:
                    self.process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    _signal_group(self.process.pid, signal.SIGKILL)
                    self.process.wait(timeout=5)
            # Its helpers may outlive the main process for a moment.
            _signal_group(self.process.pid, signal.SIGKILL)
            self.process = None
        if self._profile is not None:
            self._profile.cleanup()
            self._profile = None


def _signal_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
    except (ProcessLookupError, PermissionError):
        pass
