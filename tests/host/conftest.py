"""Fixtures of the reference host's tests: a host on a virtual clock, and a local SMTP sink."""
import threading

import pytest

import Spindrel
from refhost.clock import VirtualClock
from refhost_testing import CASINO, TABLE, smtp_server


@pytest.fixture
def clock():
    return VirtualClock()


@pytest.fixture
def host(clock, tmp_path):
    yield Spindrel.configure(clock=clock, data_dir=tmp_path / "host-data", seed=7)
    Spindrel.configure(data_dir=tmp_path / "host-data")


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
