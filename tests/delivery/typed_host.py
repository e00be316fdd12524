"""A host script as a host maker writes it, read by mypy only, never run. Two calls are wrong:
the lines marked MISTAKE are where mypy must say so."""
from typing import reveal_type

import Add_strategy_Tollgrave
import Tollgrave
import tollgrave_odds

chance: float = Tollgrave.Tollgrave_Percentage(0.5, 30, 4, 20)
unit, best = Tollgrave.Tollgrave_Optimal_Base_Unit("Evolution", "Lightning", "EUR", 30, 4, 20)
odds = tollgrave_odds.session_odds(0.5, 30, 4, 20, [2, 3], 1000)
balances: list[tuple[float, float]] = odds.final_balances
streets: list[int] = Tollgrave.top_nine_streets({s: 0 for s in range(1, 13)})
Add_strategy_Tollgrave.add_code_after_line("index.html", "<p>\n", "<body>")

reveal_type(Tollgrave.Tollgrave_Simulator(0.5, 30, 4, 20))
reveal_type(tollgrave_odds.simulator_odds(0.5, 30, 4, 20).win)
answer: int = Tollgrave.Tollgrave_Simulator(0.5, 30, 4, 20)  # MISTAKE: it answers "yes" or "no"
Tollgrave.find_bet_amount(1, 3, 0.5, "Agresive", 30, 30)  # MISTAKE: the mode's name
