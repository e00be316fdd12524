// The engine's own arithmetic, so that the odds walk the very states the
// engine walks: round(x, 2) of a float, and the simulator's stake.
#pragma once

#include <cstdint>

namespace tg::odds {

// round(x, 2) of a float, as float.__round__ computes it.
double round2(double x);

// find_bet_amount(Level, 3, base_unit, "Agressive", ...) for a base unit that
// Python holds as an int (then below 2**53) or a float. False where the
// engine's answer is no double: an int stake past 2**53, or a power of two
// that Python cannot turn into a float (it raises OverflowError there).
bool simulator_stake(double base_unit, bool base_unit_is_int, std::int64_t Level, double& stake);

}  // namespace tg::odds
