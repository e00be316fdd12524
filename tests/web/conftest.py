"""Fixtures of the web host's tests: a server on a fresh runtime folder."""
import pytest

from web_host_testing import WebHost


@pytest.fixture(scope="module")
def web_host(tmp_path_factory):
    """One server for a module's API tests; sessions play unpaced, so they end at once."""
    host = WebHost(tmp_path_factory.mktemp("runtime"), "--pace", "0")
    yield host
    host.close()


@pytest.fixture
def client(web_host):
    with web_host.client() as c:
        yield c
