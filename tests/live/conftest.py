"""Fixtures for live sessions on a scripted host."""
import pytest

import Tollgrave
from live_script import FixedDatetime, ScriptedClock, ScriptedHost, ScriptedVeltrace


@pytest.fixture
def scripted_host(monkeypatch, tmp_path):
    """Returns a function that installs a scripted host (keyword script as for ScriptedHost)
    into the Tollgrave module and gives it back; its `.log` is the shared call log."""
    monkeypatch.setenv("APPDATA", str(tmp_path))

    def install(**script):
        log = []
        host = ScriptedHost(log, **script)
        monkeypatch.setattr(Tollgrave, "Spindrel", host)
        monkeypatch.setattr(Tollgrave, "time", ScriptedClock(log))
        monkeypatch.setattr(Tollgrave, "Veltrace", ScriptedVeltrace(log))
        monkeypatch.setattr(Tollgrave, "datetime", FixedDatetime)
        return host

    return install
