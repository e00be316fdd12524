"""The settings hand-off of a live session under file faults: the session ends with the exception
of the step that met the fault (finding the folder, opening, decoding, taking the progression
out), unchanged, and the settings file is exactly as the hand-off leaves it (read first, emptied
only after a good read)."""
import json
import types

import pytest

import Tollgrave


class Stop(Exception):
    """The host stops the session at its first table call, right after the hand-off."""


@pytest.fixture
def session(monkeypatch, tmp_path):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    folder = tmp_path / "Marrowick_Roulette"
    progressions = []

    def stop(*args):
        raise Stop()

    monkeypatch.setattr(Tollgrave, "Spindrel", types.SimpleNamespace(is_light=stop))
    monkeypatch.setattr(Tollgrave, "time", types.SimpleNamespace(time=lambda: 0.0, sleep=lambda s: None))
    real_process = Tollgrave.process_data
    monkeypatch.setattr(Tollgrave, "process_data", lambda data: progressions.append(real_process(data))
                        or progressions[-1])

    def play():
        Tollgrave.Tollgrave_Strategy("Evolution", "T1", "USD", 1, 100, 10, 50, 0, "me@example.org", "v1", False)

    real_read = Tollgrave.read_data_from_file

    def on_read(number, action):
        """Runs `action` (the host at work) just before read `number`; gives back the list of reads."""
        reads = []

        def read(path):
            reads.append(path)
            if len(reads) == number:
                action()
            return real_read(path)

        monkeypatch.setattr(Tollgrave, "read_data_from_file", read)
        return reads

    return types.SimpleNamespace(folder=folder, file=folder / "form_data.txt", play=play, progressions=progressions,
                                 on_read=on_read)


@pytest.mark.parametrize(
    "content, error",
    [
        (b"\xff\xfe{\"Tollgrave_progs\": \"2\"}", UnicodeDecodeError),
        (b"{\"Tollgrave_progs\": ", json.JSONDecodeError),
        (b"\r\n", json.JSONDecodeError),
    ],
)
def test_unreadable_document_leaves_the_file_as_it_was(session, content, error):
    session.folder.mkdir()
    session.file.write_bytes(content)
    with pytest.raises(error):
        session.play()
    assert session.file.read_bytes() == content


def test_crlf_document_is_read_and_the_file_emptied(session):
    session.folder.mkdir()
    session.file.write_bytes(b'{\r\n  "Tollgrave_progs": "2, 4"\r\n}\r\n')
    with pytest.raises(Stop):
        session.play()
    assert session.progressions == [[2, 4]]
    assert session.file.read_bytes() == b""


def test_document_without_progression_is_emptied_then_fails(session):
    session.folder.mkdir()
    session.file.write_text('{"other": 1}')
    with pytest.raises(AttributeError):
        session.play()
    assert session.file.read_bytes() == b""


def test_missing_file(session):
    with pytest.raises(FileNotFoundError):
        session.play()
    assert session.folder.is_dir() and not session.file.exists()


def test_settings_path_is_a_folder(session):
    session.file.mkdir(parents=True)
    with pytest.raises(IsADirectoryError):
        session.play()
    assert session.file.is_dir()


def test_appdata_is_a_file(session, monkeypatch, tmp_path):
    blocker = tmp_path / "appdata-file"
    blocker.write_text("not a folder")
    monkeypatch.setenv("APPDATA", str(blocker))
    with pytest.raises(NotADirectoryError):
        session.play()
    assert blocker.read_text() == "not a folder"


def test_appdata_unset(session, monkeypatch):
    monkeypatch.delenv("APPDATA")
    with pytest.raises(TypeError):
        session.play()


def test_file_vanishes_while_the_session_waits_for_a_document(session):
    session.folder.mkdir()
    session.file.write_text("")
    # The host removes the file instead of writing to it.
    reads = session.on_read(3, session.file.unlink)
    with pytest.raises(FileNotFoundError):
        session.play()
    assert len(reads) == 3 and not session.file.exists()


def test_document_arrives_after_empty_reads(session):
    session.folder.mkdir()
    session.file.write_text("")
    reads = session.on_read(4, lambda: session.file.write_text('{"Tollgrave_progs": "3"}'))
    with pytest.raises(Stop):
        session.play()
    assert len(reads) == 4 and session.progressions == [[3]]
    assert session.file.read_text() == '{"Tollgrave_progs": "3"}'  # emptied once, before the document came
