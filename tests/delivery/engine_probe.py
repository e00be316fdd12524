"""Calls the nine functions of Tollgrave on the reference host and lets Add_strategy_Tollgrave edit
a copy of the host UI; prints what came back as one JSON document, so that two installs of the
modules (the wheel's and the development build) can be compared value for value.

    python engine_probe.py WORK      (WORK/ui: a copy of host/ui, edited in place)
"""
import hashlib
import json
import os
import shutil
import sys
from pathlib import Path

work = Path(sys.argv[1])
os.environ["APPDATA"] = str(work / "appdata")
sys._MEIPASS = str(work / "ui")

import Add_strategy_Tollgrave  # noqa: E402  - the import is the install, on WORK/ui
import Quantara  # noqa: E402
import Spindrel  # noqa: E402
import Tollgrave  # noqa: E402
from refhost.table.clock import VirtualClock  # noqa: E402

CASINO, TABLE = "Evolution", "Auto"


def typed(value):
    """JSON keeps no difference between 27 and 27.0; the engine's results must keep it."""
    if isinstance(value, (list, tuple)):
        return [typed(v) for v in value]
    if isinstance(value, dict):
        return {str(k): typed(v) for k, v in value.items()}
    return [type(value).__name__, value]


settings = work / "appdata" / "Marrowick_Roulette" / "form_data.txt"
settings.parent.mkdir(parents=True, exist_ok=True)
settings.write_text(json.dumps({"strategy": "Tollgrave", "Tollgrave_progs": "2,3"}))

clock = VirtualClock()
host = Spindrel.configure(clock=clock, data_dir=work / "host-data", seed=11)
Tollgrave.time = clock
host.table(CASINO, TABLE).account_balance = 30

data = Tollgrave.read_data_from_file(str(settings))
results = {
    "read_data_from_file": data,
    "process_data": Tollgrave.process_data(data),
    "top_nine_streets": Tollgrave.top_nine_streets({s: (s * 7) % 5 for s in range(1, 13)}),
    "get_flat_numbers_from_streets": Tollgrave.get_flat_numbers_from_streets([1, 6, 12]),
    "find_bet_amount": [Tollgrave.find_bet_amount(level, 3, unit, mode, balance, 100)
                        for level in (1, 2, 3, 6) for unit in (0.05, 0.5, 1)
                        for mode in ("Agressive", "Conservative") for balance in (92.3, 96.05)],
}
# The live session reads and empties the settings file (number 0), then plays on the table.
Tollgrave.Tollgrave_Strategy(CASINO, TABLE, "EUR", 0.5, 30, 4, 20, 0, "me@example.org", "1.0",
                             False)
record = host.records.sessions()[-1]
results["Tollgrave_Strategy"] = {k: record[k] for k in ("result", "final_balance", "total_time")}
results["settings emptied"] = settings.read_text() == ""
Quantara.reseed(11)
results["Tollgrave_Simulator"] = [Tollgrave.Tollgrave_Simulator(0.5, 30, 4, 20) for _ in range(20)]
results["Tollgrave_Percentage"] = Tollgrave.Tollgrave_Percentage(0.5, 30, 4, 20)
results["Tollgrave_Optimal_Base_Unit"] = Tollgrave.Tollgrave_Optimal_Base_Unit(CASINO, TABLE, "EUR",
                                                                               30, 4, 20)
edited = {name: hashlib.sha256((work / "ui" / name).read_bytes()).hexdigest()
          for name in ("index.html", "scripts.js")}

print(json.dumps({
    "results": typed(results),
    "installer": {"base_path": Add_strategy_Tollgrave.base_path, "edited": edited,
                  "options": (work / "ui" / "index.html").read_text()
                  .count('<option value="Tollgrave">Tollgrave</option>')},
    "modules": {m.__name__: m.__file__ for m in (Tollgrave, Add_strategy_Tollgrave)},
    "prefix": sys.prefix,
    "compilers": [c for c in ("gcc", "g++", "cc", "c++", "clang", "clang++") if shutil.which(c)],
}))
