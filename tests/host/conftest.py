"""Fixtures of the reference host's tests: a host on a virtual clock."""
import pytest

import Quantara
import Spindrel
from refhost.table import host as refhost_host
from refhost.table.clock import VirtualClock
from refhost_testing import CASINO, TABLE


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

