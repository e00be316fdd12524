"""The smallest host a host maker freezes: it imports the two modules and nothing of its own
modules, so that PyInstaller learns of Spindrel, Quantara, Veltrace and pynput's back-end only
from the hooks the wheel ships. Prints what it got as JSON."""
import json
import sys

import Add_strategy_Tollgrave, Tollgrave  # noqa: E401

print(json.dumps({
    "frozen": getattr(sys, "frozen", False),
    "mouse back-end": Tollgrave.Controller.__module__,
    "keyboard back-end": sys.modules["pynput.keyboard"].Controller.__module__,
    "host modules": [Tollgrave.Spindrel.__name__, Tollgrave.Quantara.__name__,
                     Tollgrave.Veltrace.__name__],
    "find_bet_amount": Tollgrave.find_bet_amount(3, 3, 0.5, "Agressive", 100, 100),
    "Tollgrave_Optimal_Base_Unit": Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "Auto", "EUR",
                                                                         30, 4, 20),
    "installer looked in": Add_strategy_Tollgrave.base_path,
}))
