"""The table page's server keeps to this machine: its own Host names, its own page's Origin,
small bodies, and clicks that name a control of the page."""
import http.client
import json
import subprocess

import pytest

from refhost.screen import display
from refhost.screen.betting_window import screen_spec
from refhost.screen.table_page import TablePage
from refhost.table import catalog
from refhost.table.clock import VirtualClock


@pytest.fixture
def served():
    page = TablePage(screen_spec(catalog.spec_for("Evolution", "Lightning"), 5), 3, 100,
                     clock=VirtualClock())
    url = page.serve()
    page.open()
    port = int(url.rsplit(":", 1)[1].strip("/"))
    yield page, port
    page.close()


def ask(port, method, path, body=None, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        conn.request(method, path, body=body, headers=headers or {})
        response = conn.getresponse()
        return response.status, response.read()
    finally:
        conn.close()


def own(port, **extra):
    return {"Host": f"127.0.0.1:{port}", "Origin": f"http://127.0.0.1:{port}",
            "Content-Type": "application/json", **extra}


@pytest.mark.parametrize("headers, status", [
    (lambda p: {"Host": "evil.example"}, 403),
    (lambda p: {"Host": f"127.0.0.1:{p}", "Origin": "http://evil.example"}, 403),
    (lambda p: {"Host": f"localhost:{p}"}, 200),
])
def test_only_its_own_names_are_answered(served, headers, status):
    _, port = served
    assert ask(port, "GET", "/state", headers=headers(port))[0] == status


@pytest.mark.parametrize("body, status", [
    (b'{"what": "street", "street": 13}', 400),
    (b'{"what": "street", "street": true}', 400),
    (b'{"what": "chip", "index": 9}', 400),
    (b'{"what": "double", "extra": 1}', 400),
    (b'{"what": "../state"}', 400),
    (b"not json", 400),
    (b'{"what": "double"}' + b" " * 300, 413),
    (b'{"what": "chip", "index": 0}', 200),
])
def test_a_click_is_validated_and_bounded(served, body, status):
    page, port = served
    assert ask(port, "POST", "/click", body=body, headers=own(port))[0] == status
    assert page.table.selected_chip == (20 if status == 200 else None)


def test_a_path_is_never_a_file(served):
    _, port = served
    for path in ("/../page_layout.py", "/page_layout.py", "/state?x=/etc/passwd"):
        assert ask(port, "GET", path, headers=own(port))[0] == 404
    status, body = ask(port, "GET", "/page.js", headers=own(port))
    assert status == 200 and b"canvas" in body


def test_the_state_shows_the_tables_round_and_account(served):
    page, port = served
    status, body = ask(port, "GET", "/state", headers=own(port))
    state = json.loads(body)
    assert status == 200
    assert state["text"]["round"] == "1" and state["text"]["balance"] == "100.00"
    assert state["phase"] == page.table.phase()


def test_a_16_bit_display_is_refused_before_anything_reads_it(monkeypatch):
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "320x240x16", "-nolisten",
                             "tcp"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        number = xvfb.stdout.readline().strip()
        monkeypatch.setenv("DISPLAY", f":{number}")
        with pytest.raises(display.NoDisplay, match="depth of 16 bits"):
            display.check()
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)
