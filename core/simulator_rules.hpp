// The rules of a Tollgrave_Simulator session in doubles, where they give
// Python's answer: the stake at a level, the loop test, the credit of a win.
// The engine's fast engine plays by them and the odds walk its states by
// them; the engine's exact engine writes the same rules for Python objects.
#pragma once

#include "numbers.hpp"

#include <cstdint>

namespace tg {

// find_bet_amount(Level, prog, base_unit, "Agressive", ...) for an int Level:
// round(9 * base_unit, 2) at level 1, round(9 * prog * base_unit * 2 ** (Level - 2), 2)
// above. False leaves it to bet_amount: a level below 1, an int stake past
// 2**53, or a float stake whose power of two Python cannot convert to float
// (it raises OverflowError there).
inline bool bet_amount_fast(std::int64_t Level, num::Num prog, num::Num base_unit, num::Num& out) {
    num::Num t;
    if (Level == 1) {
        if (!num::mul({9.0, true}, base_unit, t)) return false;
        out = num::round2(t);
        return true;
    }
    const std::int64_t k = Level - 2;
    if (!num::mul({9.0, true}, prog, t) || !num::mul(t, base_unit, t)) return false;
    // 2 ** k is an int: exact as a double up to 2**52, and convertible to float up to 2**1023.
    if (k < 0 || k > (t.is_int ? 52 : 1023)) return false;
    if (!num::mul(t, {num::pow2(k), true}, t)) return false;
    out = num::round2(t);
    return true;
}

// The credit of a win at stake B, round(12 * B / 9, 2), Python's value for a
// float B and for an int B with 12 * B below 2**53 (int / int is then one
// correctly rounded division too).
inline double win_credit(double B) { return num::round2(12.0 * B / 9.0); }

// The loop test before a spin: the balance can pay the stake without going
// under the loss floor (floor_and_stake: (initial_balance - max_loss) + B),
// and the goal is not reached.
inline bool simulator_keeps_going(double balance, double floor_and_stake, double target) {
    return balance >= floor_and_stake && balance < target;
}

// How a session that stopped ends: "yes" when it reached the goal.
inline bool simulator_reached_goal(double balance, double target) { return balance >= target; }

}  // namespace tg
