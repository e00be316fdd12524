#include "simulator_chain.hpp"

#include <string>

namespace tg::core {

namespace {

// Ints and floats below 2**53 add, subtract and compare in doubles as Python
// does them, and round(x, 2) leaves an integral double as it is, just as it
// leaves an int; so one double per value holds the simulator's numbers.
constexpr int kLevelsAtMost = 1100;  // the power of two overflows long before

}  // namespace

SimulatorChain::SimulatorChain(const SimulatorAmounts& a) {
    // The setup: initial_balance, then max_loss, then goal, each round(x, 2).
    initial_balance_ = num::round2(a.initial_balance);
    const double max_loss = num::round2(a.max_loss);
    const double goal = num::round2(a.goal);
    const double floor = initial_balance_ - max_loss;
    target_ = initial_balance_ + goal;

    stake_.push_back(0);
    limit_.push_back(0);
    credit_.push_back(0);
    for (int level = 1; level <= kLevelsAtMost; ++level) {
        // find_bet_amount(Level, 3, base_unit, "Agressive", ...); no double past
        // an int stake of 2**53, or a power of two Python cannot make a float
        num::Num stake;
        if (!bet_amount_fast(level, {3.0, true}, {a.base_unit, a.base_unit_is_int}, stake)) break;
        const double b = stake.v;
        stake_.push_back(b);
        limit_.push_back(floor + b);
        credit_.push_back(win_credit(b));
        last_level_ = level;
        // From here on no balance passes the loop test: no higher level is reached.
        if (limit_.back() >= target_) break;
    }
}

void SimulatorChain::past_largest_stake(int level) {
    throw SolveError("after " + std::to_string(level - 1) +
                     " losses in a row the simulator's stake is too large to compute "
                     "(find_bet_amount raises OverflowError there)");
}

}  // namespace tg::core
