"""The whole session one click away: a saved record as an HTML page to read (escaped, no server
path, the seed where this server played it), its balances and a session's rounds as CSV; and
the page's own files, every one of them served and loaded."""
import csv
import io
import re
from pathlib import Path

from refhost.web.app import PAGE_FILES
from refhost.web.record_page import record_html
from web_testing import ENDED, START, TOLLGRAVE, wait_for_state

UI = Path(__file__).resolve().parents[2] / "host" / "ui"


def test_every_file_of_the_page_is_served_and_every_script_is_loaded(client):
    assert sorted(p.name for p in UI.iterdir()) == sorted(PAGE_FILES)
    html = (UI / "index.html").read_text()
    loaded = re.findall(r'<script src="([^"]+)"></script>', html)
    assert sorted(loaded) == sorted(n for n in PAGE_FILES if n.endswith(".js"))
    assert loaded[0] == "scripts.js" and loaded[1] == "page_kit.js" and \
        loaded[-1] == "page_start.js", "the parts load before the start-up that wires them"
    for name in PAGE_FILES:
        assert client.get(f"/{name}").status_code == 200, name


def test_a_played_session_has_its_record_page_and_its_csv(client, web_host):
    assert client.post("/api/settings", json=TOLLGRAVE).status_code == 200
    number = client.post("/api/sessions", json={**START, "seed": 11}).json()["id"]
    session = wait_for_state(client, number, ENDED)
    record = session["record"]["id"]

    page = client.get(f"/records/{record}")
    assert page.status_code == 200 and page.headers["content-type"].startswith("text/html")
    assert f"<h1 class=\"card-title\">Record #{record}</h1>" in page.text
    assert "Seed of the table</th><td>11<" in page.text
    assert "Progression</th><td>2,3, then doubling<" in page.text
    assert str(web_host.runtime) not in page.text and "host-data" not in page.text
    balances = client.get(f"/api/sessions/{number}/record").json()["balances"]
    assert page.text.count('<tr><td>') == len(balances)

    rows = list(csv.reader(io.StringIO(client.get(f"/records/{record}/balances.csv").text)))
    assert rows[0] == ["bet", "balance"]
    assert [float(r[1]) for r in rows[1:]] == balances

    rounds = client.get(f"/api/sessions/{number}/rounds.csv")
    assert rounds.headers["content-type"].startswith("text/csv")
    assert "attachment" in rounds.headers["content-disposition"]
    table = list(csv.DictReader(io.StringIO(rounds.text)))
    assert len(table) == session["rounds_played"]
    assert [float(r["balance"]) for r in table] == [r["balance"] for r in session["rounds"]]
    assert {r["won"] for r in table} <= {"won", "lost", ""}


def test_record_values_are_escaped_and_unknown_numbers_are_404(client):
    shown = record_html({"id": 7, "casino": "<script>x</script>", "result": "Won",
                         "report": "/srv/secret/mail.txt"}, [[1, 2.5]], {})
    assert "<script>x" not in shown and "&lt;script&gt;x&lt;/script&gt;" in shown
    assert "/srv/secret" not in shown
    for path in ("/records/999999", "/records/x", "/records/999999/balances.csv",
                 "/api/sessions/999999/rounds.csv", "/records/" + "9" * 40):
        assert client.get(path).status_code == 404, path
