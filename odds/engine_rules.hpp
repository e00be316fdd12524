// The engine's own arithmetic, so that the odds walk the very states the
// engine walks: its round(x, 2) of a float and the simulator's stake rule,
// the inline double forms the engine itself plays with.
#pragma once

#include "bet_sizing.hpp"
#include "pynum.hpp"

#include <cstdint>

namespace tg::odds {

using tg::num::round2;

// find_bet_amount(Level, 3, base_unit, "Agressive", ...) for a base unit that
// Python holds as an int (then below 2**53) or a float. False where the
// engine's answer is no double: an int stake past 2**53, or a power of two
// that Python cannot turn into a float (it raises OverflowError there).
inline bool simulator_stake(double base_unit, bool base_unit_is_int, std::int64_t Level, double& stake) {
    num::Num b;
    if (!bet_amount_fast(Level, {3.0, true}, {base_unit, base_unit_is_int}, b)) return false;
    stake = b.v;
    return true;
}

}  // namespace tg::odds
