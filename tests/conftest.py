"""Shared test set-up: the reference host's modules are importable as top-level modules, and
a local SMTP sink."""
import os
import sys
from pathlib import Path

import pytest

from smtp_sink import smtp_sink as serve_smtp

ROOT = Path(__file__).resolve().parent.parent
HOST = ROOT / "host"

if str(HOST) not in sys.path:
    sys.path.insert(0, str(HOST))
# Subprocesses started by tests see the host too.
os.environ["PYTHONPATH"] = os.pathsep.join(
    [str(HOST)] + [p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]
)


@pytest.fixture
def smtp_sink():
    """A local SMTP server; its ``received`` lists (envelope, data) of each message."""
    with serve_smtp() as server:
        yield server
