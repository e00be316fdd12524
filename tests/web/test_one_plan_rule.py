"""One plan, one rule: the command line, the settings the page saves, the odds and the advisor
read the same progression text as the same plan, or refuse it in the same words; and what they
accept is what the engine plays once that text is in the settings file."""
import json
import subprocess
import sys

import pytest
import Tollgrave
import tollgrave_odds

# A small plan on the Auto table, so that the command line's plan and the advisor's search are
# quick; only the progression changes.
PLAN = {"table": "Auto", "base_unit": 0.5, "initial_balance": 30, "goal": 4, "max_loss": 20}
CLI = ["--table", "Auto", "--base-unit", "0.5", "--balance", "30", "--goal", "4", "--loss", "20"]
NOT_NUMBERS = "is not whole numbers separated by commas, e.g. 2,4,6"

# (text, the plan read, or the words of the refusal and its code)
CASES = [
    pytest.param("", [], id="empty"),
    pytest.param("   ", [], id="spaces"),
    pytest.param(" 2 ,  3 ", [2, 3], id="spaced"),
    pytest.param("2,,3", [2, 3], id="doubled-comma"),
    pytest.param("2,0", ("must be from 1 to 1000 (not 0); a stake of 0 never ends", "below_one"),
                 id="zero"),
    pytest.param("2,-1", ("must be from 1 to 1000 (not -1)", "below_one"), id="negative"),
    pytest.param("1.5", (NOT_NUMBERS, "not_whole_numbers"), id="decimal"),
    pytest.param("1e3", (NOT_NUMBERS, "not_whole_numbers"), id="exponent"),
    pytest.param("1_0", (NOT_NUMBERS, "not_whole_numbers"), id="underscore"),
    pytest.param("\u0663", (NOT_NUMBERS, "not_whole_numbers"), id="arabic-indic-digit"),
    pytest.param("2,5000", ("must be from 1 to 1000 (not 5000)", "out_of_range"), id="5000"),
    pytest.param("2," + "9" * 2000, ("must be from 1 to 1000 (not 999999999...)",
                                     "out_of_range"), id="many-digits"),
    pytest.param("2," * 400, ("the progression has 400 multipliers; at most 30", "out_of_range"),
                 id="very-long"),
]


def command_line(text, runtime):
    run = subprocess.run([sys.executable, "-m", "refhost", "plan", "--json", *CLI,
                          "--progression", text, "--runtime", str(runtime)],
                         capture_output=True, text=True, timeout=300)
    if run.returncode == 2:
        return ("refused", run.stderr.removeprefix("refhost: error: ").rstrip("\n"))
    assert run.returncode == 0, run.stderr
    return ("read", json.loads(run.stdout)["player"]["progression"])


def api(answer, plan_of):
    if answer.status_code == 400:
        doc = answer.json()
        return ("refused", doc["error"], doc["code"], doc["field"])
    assert answer.status_code == 200, answer.text
    return ("read", plan_of(answer.json()))


@pytest.mark.parametrize("text, want", CASES)
def test_every_door_reads_a_progression_the_same_way(client, text, want, tmp_path):
    answers = {
        "command line": command_line(text, tmp_path),
        "settings": api(client.post("/api/settings", json={"strategy": "Tollgrave",
                                                          "Tollgrave_progs": text}),
                        lambda doc: doc["progression"]),
        "odds": api(client.get("/api/odds", params={**PLAN, "progression": text}),
                    lambda doc: doc["plan"]["progression"]),
        "advice": api(client.post("/api/advice", json={**PLAN, "progression": text}),
                      lambda doc: doc["player"]["progression"]),
    }
    if isinstance(want, list):
        assert all(a == ("read", want) for a in answers.values()), answers
        # What the engine plays from that text in the settings file.
        assert Tollgrave.process_data({"Tollgrave_progs": text}) == want
    else:
        words, code = want
        assert all(a[0] == "refused" for a in answers.values()), answers
        assert len({a[1] for a in answers.values()}) == 1, answers
        assert words in answers["odds"][1]
        # The command line has no codes; the API names the form's field and the fault.
        assert {a[2:] for name, a in answers.items() if name != "command line"} == \
            {(code, "Tollgrave_progs")}, answers


def test_an_empty_progression_has_the_odds_of_doubling_not_of_2_3(client):
    plan = {"table": "Lightning", "base_unit": 1, "initial_balance": 100, "goal": 20,
            "max_loss": 50}

    def won(progression):
        return client.get("/api/odds", params={**plan, "progression": progression}
                          ).json()["plan"]["won"]

    doubling = tollgrave_odds.session_odds(1, 100, 20, 50, [], 1000).won
    assert won("") == pytest.approx(doubling, abs=1e-12)
    assert abs(won("2,3") - doubling) > 0.01
    # No progression in the query is the form's empty field too.
    no_field = client.get("/api/odds", params=plan).json()["plan"]
    assert no_field["progression"] == [] and no_field["won"] == won("")
