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
def paced_host(tmp_path):
    """A server of the test's own at a pace: ``paced_host("0.2")``, a round every 0.2 s."""
    hosts = []

    def make(pace):
        hosts.append(WebHost(tmp_path / f"runtime-{len(hosts)}", "--pace", pace))
        return hosts[-1]

    yield make
    for host in hosts:
        host.close()


@pytest.fixture
def client(web_host):
    with web_host.client() as c:
        yield c
