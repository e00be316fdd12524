"""The plan before a session on the web host: GET /api/odds gives the exact odds of the form's
plan in money, POST /api/advice the advisor's best plan and the fields that fill the form; both
checked and capped like the other endpoints."""
import pytest
import tollgrave_odds

PLAN = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 20, "max_loss": 50,
        "progression": "2,3"}


def test_the_odds_of_the_forms_plan(client):
    answer = client.get("/api/odds", params=PLAN)
    assert answer.status_code == 200, answer.text
    plan, ceiling = answer.json()["plan"], answer.json()["ceiling"]
    want = tollgrave_odds.session_odds(1, 100, 20, 50, [2, 3], 1000)
    assert plan["won"] == pytest.approx(want.won, abs=1e-12) and plan["method"] == "exact"
    assert plan["expected_loss"] == pytest.approx(100 - want.expected_balance)
    lightning = [0.2, 0.5, 1, 2, 5, 25, 100, 500, 1000]     # the ceiling bets what the chips make
    assert ceiling["chance"] == pytest.approx(tollgrave_odds.ceiling_odds(100, 20, 50, 1000, chips=lightning).chance)


def test_the_advice_fills_the_form_with_the_best_plan(client):
    answer = client.post("/api/advice", json={**PLAN, "progression": [2, 3]})
    assert answer.status_code == 200, answer.text
    doc = answer.json()
    best, fill = doc["best"], doc["fill"]
    assert best["won"] >= doc["player"]["won"] and doc["solves"] > 1000
    assert fill == {"base_unit": best["base_unit"], "goal": best["goal"],
                    "max_loss": best["max_loss"], "progression": ",".join(map(str, best["progression"]))}
    want = tollgrave_odds.session_odds(best["base_unit"], 100, best["goal"], best["max_loss"],
                                       best["progression"], 1000)
    assert best["won"] == pytest.approx(want.won, abs=1e-12)
    assert best["won"] <= doc["ceiling"]["chance"]


@pytest.mark.parametrize("change, words", [
    ({"base_unit": "x"}, "base_unit must be a number"),
    ({"base_unit": "0.3"}, "cannot be laid"),
    ({"progression": "2,0"}, "from 1 to 1000 (not 0)"),
    ({"table": "Nowhere"}, "no table"),
    ({"max_loss": "500"}, "more than the balance"),
    ({"colour": "red"}, "unknown argument"),
])
def test_bad_plans_are_refused(client, change, words):
    answer = client.get("/api/odds", params={**PLAN, **change})
    assert answer.status_code == 400 and words in answer.json()["error"]
    body = {**PLAN, **change}
    answer = client.post("/api/advice", json=body)
    assert answer.status_code == 400


def test_a_search_too_large_for_the_page_answers_with_what_it_reached(client):
    answer = client.post("/api/advice", json={**PLAN, "initial_balance": 100000, "goal": 20000,
                                              "max_loss": 50000, "base_unit": 0.2})
    assert answer.status_code == 200, answer.text
    doc = answer.json()
    assert doc["unsolved"] > 0 and doc["solves"] > 0
    assert doc["solves"] + doc["past_cap"] + doc["unsolved"] == doc["grid_size"]


def test_oversized_requests_are_refused(client):
    assert client.post("/api/advice", content=b"{" + b" " * 10_000 + b"}",
                       headers={"Content-Type": "application/json"}).status_code == 413
    assert client.get("/api/odds", params={**PLAN, "progression": "1," * 3000}).status_code == 413
