"""Fixtures of the reference host's tests: a host on a virtual clock, and a local SMTP sink."""
import threading

import pytest

import Quantara
import Spindrel
from refhost import host as refhost_host
from refhost.clock import VirtualClock
from refhost_testing import CASINO, TABLE, smtp_server


@pytest.fixture(autouse=True)
def _host_restored(monkeypatch):
    """Each test may configure the host and reseed the wheel; later tests see neither."""
    monkeypatch.setattr(refhost_host, "_current", refhost_host._current)
    state = Quantara._rng.getstate()
    yield
    Quantara._rng.setstate(state)


@pytest.fixture
def clock():
    return VirtualClock()


@pytest.fixture
def host(clock, tmp_path):
    return Spindrel.configure(clock=clock, data_dir=tmp_path / "host-data", seed=7)


@pytest.fixture
def table(host):
    return Spindrel.get_table(CASINO, TABLE)


@pytest.fixture
def smtp_sink():
    server = smtp_server()
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.shutdown()
    server.server_close()
