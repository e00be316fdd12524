import pytest

import Tollgrave
from planning_model import Script


@pytest.fixture
def play(monkeypatch):
    """play(args, spins, swap_at=None) -> (outcome of Tollgrave_Simulator(*args), script).

    The spins come from a Script bound as the module's Quantara; the module's
    Quantara and find_bet_amount are restored afterwards."""
    monkeypatch.setattr(Tollgrave, "find_bet_amount", Tollgrave.find_bet_amount)

    def run(args, spins, swap_at=None):
        script = Script(spins, Tollgrave, swap_at)
        monkeypatch.setattr(Tollgrave, "Quantara", script)
        return Tollgrave.Tollgrave_Simulator(*args), script

    return run
