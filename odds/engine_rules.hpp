// The engine's own arithmetic, so that the odds walk the very states the
// engine walks: its round(x, 2) of a float and the simulator's stake and win
// credit (bet_amount_fast, win_credit), the inline double forms the engine
// itself plays with.
#pragma once

#include "bet_sizing.hpp"
#include "pynum.hpp"

namespace tg::odds {

using tg::num::round2;

}  // namespace tg::odds
