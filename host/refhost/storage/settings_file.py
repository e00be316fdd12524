"""The settings file of the engine's hand-off, ``APPDATA/Marrowick_Roulette/form_data.txt``: where
play and the web host write the strategy form, and where the engine reads and empties it."""
import json
import os
import tempfile
import threading
from pathlib import Path


class SettingsFile:
    """``APPDATA/Marrowick_Roulette/form_data.txt``, where the engine reads the settings."""

    def __init__(self, appdata):
        self.folder = Path(appdata) / "Marrowick_Roulette"
        self.path = self.folder / "form_data.txt"
        self._lock = threading.Lock()

    def ensure_exists(self):
        """An empty file if there is none: the engine's hand-off fails on a missing one."""
        self.folder.mkdir(parents=True, exist_ok=True)
        try:
            with open(self.path, "x"):
                pass
        except FileExistsError:
            pass

    def read(self):
        """The document the next session will read, or None when the file is empty or missing
        (the session will then wait for the page to save one)."""
        try:
            text = self.path.read_text(encoding="utf-8")
        except (FileNotFoundError, UnicodeDecodeError):
            return None
        if not text:
            return None
        try:
            document = json.loads(text)
        except (ValueError, RecursionError):
            return None
        return document if isinstance(document, dict) else None

    def write(self, document):
        """Replaces the file whole: a temporary file in the same folder, renamed over it, so the
        engine reads the old document or the new one, never a part. ASCII only, so the engine's
        platform-default text encoding reads it the same everywhere."""
        text = json.dumps(document)
        with self._lock:
            self.folder.mkdir(parents=True, exist_ok=True)
            fd, temp = tempfile.mkstemp(dir=self.folder, prefix=".form_data-", suffix=".tmp")
            try:
                with os.fdopen(fd, "w", encoding="ascii") as f:
                    f.write(text)
                    f.flush()
                    os.fsync(f.fileno())
                os.replace(temp, self.path)
            except BaseException:
                try:
                    os.unlink(temp)
                except FileNotFoundError:
                    pass
                raise
