"""The settings file and the progression text."""
import json
import os

import pytest

import Tollgrave


def write(tmp_path, text):
    path = tmp_path / "form_data.txt"
    path.write_text(text)
    return str(path)


def test_empty_file_is_none_and_not_opened(tmp_path, monkeypatch):
    path = write(tmp_path, "")
    opened = []
    monkeypatch.setattr("builtins.open", lambda *a, **k: opened.append(a))
    assert Tollgrave.read_data_from_file(path) is None
    assert opened == []


def test_document_is_parsed(tmp_path):
    doc = {"Tollgrave_progs": "2,4,6", "other": [1, 2]}
    assert Tollgrave.read_data_from_file(write(tmp_path, json.dumps(doc))) == doc


@pytest.mark.parametrize("text", ["\n", "  ", "{not json"])
def test_non_empty_invalid_document(tmp_path, text):
    with pytest.raises(json.JSONDecodeError):
        Tollgrave.read_data_from_file(write(tmp_path, text))


def test_missing_file(tmp_path):
    with pytest.raises(FileNotFoundError):
        Tollgrave.read_data_from_file(str(tmp_path / "absent.txt"))


def test_file_is_closed_when_parsing_fails(tmp_path, monkeypatch):
    files = []
    real_open = open

    def tracking_open(*a, **k):
        f = real_open(*a, **k)
        files.append(f)
        return f

    monkeypatch.setattr("builtins.open", tracking_open)
    with pytest.raises(json.JSONDecodeError):
        Tollgrave.read_data_from_file(write(tmp_path, "{"))
    assert len(files) == 1 and files[0].closed


def test_os_and_json_are_looked_up_at_each_call(tmp_path, monkeypatch, delattr_in_place):
    path = write(tmp_path, "{}")
    seen = []

    class FakeJson:
        @staticmethod
        def load(file):
            seen.append(file.read())
            return "from fake"

    monkeypatch.setattr(Tollgrave, "json", FakeJson)
    assert Tollgrave.read_data_from_file(path) == "from fake"
    monkeypatch.setattr(Tollgrave, "os", type("O", (), {"stat": staticmethod(lambda p: os.stat_result((0,) * 10))}))
    assert Tollgrave.read_data_from_file(path) is None
    assert seen == ["{}"]
    delattr_in_place(Tollgrave, "json")
    monkeypatch.setattr(Tollgrave, "os", os)
    with pytest.raises(NameError, match="name 'json' is not defined"):
        Tollgrave.read_data_from_file(path)


@pytest.mark.parametrize(
    "text, progression",
    [
        ("2,4,6", [2, 4, 6]),
        (" 2 , 4 ,\t6 ", [2, 4, 6]),
        ("2,,4,", [2, 4]),
        ("", []),
        ("   ", []),
        ("0,-3", [0, -3]),
        ("1_0", [10]),
        ("99999999999999999999999", [99999999999999999999999]),
    ],
)
def test_progression_text(text, progression):
    result = Tollgrave.process_data({"Tollgrave_progs": text})
    assert result == progression
    assert all(type(v) is int for v in result)


@pytest.mark.parametrize(
    "data, error",
    [
        ({"Tollgrave_progs": "2.5"}, ValueError),
        ({"Tollgrave_progs": "2,a"}, ValueError),
        ({}, AttributeError),
        ({"Tollgrave_progs": None}, AttributeError),
        ({"Tollgrave_progs": 246}, AttributeError),
        ([1, 2], AttributeError),
        (None, AttributeError),
    ],
)
def test_progression_errors(data, error):
    with pytest.raises(error):
        Tollgrave.process_data(data)


def test_process_data_uses_get_of_any_mapping():
    class Settings:
        def get(self, key):
            return {"Tollgrave_progs": "3, 5"}[key]

    assert Tollgrave.process_data(Settings()) == [3, 5]
