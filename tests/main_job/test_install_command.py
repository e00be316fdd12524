"""python -m refhost install over an installed UI: the new copy is swapped in whole, or the old one
is left exactly as it was; never a mix of the two."""
import os

import pytest

from main_job_testing import refhost

# Only chattr +i, as root, keeps a file or folder from being removed or renamed as well.
pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="needs root for chattr +i")

OPTION = '<option value="Tollgrave">Tollgrave</option>'


def install(runtime):
    return refhost("install", "--runtime", runtime)


def files(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.is_file()}


@pytest.fixture
def installed(tmp_path):
    runtime = tmp_path / "rt"
    first = install(runtime)
    assert first.returncode == 0, first.stderr
    # The user's own edit of the installed page, to tell the old copy from a new one.
    page = runtime / "ui" / "index.html"
    page.write_text(page.read_text() + "<!-- edited -->\n")
    return runtime


def test_an_index_html_that_cannot_be_written_is_replaced_by_a_whole_new_copy(installed,
                                                                              unwritable):
    unwritable(installed / "ui" / "index.html")
    run = install(installed)
    assert run.returncode == 0, run.stderr
    page = (installed / "ui" / "index.html").read_text()
    assert page.count(OPTION) == 1 and "<!-- edited -->" not in page
    assert (installed / "ui" / "scripts.js").read_text().count("toggleTollgraveOptions();") == 1
    # The replaced copy holds the file that cannot be removed, and the job says where it is.
    [left] = installed.glob(".ui-replaced-*")
    assert f"the replaced host UI is left in {left}" in run.stdout
    assert not list(installed.glob(".ui-staging-*"))


def test_a_ui_folder_that_cannot_be_replaced_is_left_as_it_was(installed, unwritable):
    before = files(installed / "ui")
    unwritable(installed / "ui")
    run = install(installed)
    assert run.returncode == 1
    assert run.stderr.count("\n") == 1 and "the installed host UI is as it was" in run.stderr
    assert files(installed / "ui") == before
    assert sorted(p.name for p in installed.iterdir()) == [".refhost.lock", "ui"]
