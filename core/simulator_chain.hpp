// The states of one Tollgrave_Simulator session: (balance, initial_balance_1,
// Level), walked with the simulator's own expressions in its own order.
#pragma once

#include "chain.hpp"
#include "round2.hpp"
#include "simulator_rules.hpp"

#include <vector>

namespace tg::core {

struct SimulatorAmounts {
    double base_unit;
    bool base_unit_is_int;
    double initial_balance, goal, max_loss;  // as passed (ints below 2**53 held exactly)
};

class SimulatorChain {
public:
    explicit SimulatorChain(const SimulatorAmounts& a);

    // A loss goes a level up, a win that keeps the reference stays on its level.
    static constexpr bool kLevelled = true;

    StartState start() const { return {initial_balance_, initial_balance_, 1}; }
    int entry_level() const { return 1; }
    void step(double reference, double balance, int level, BetOutcome& out) const;
    void stopped(double reference, double balance, int level, double probability);

    double win() const { return win_; }

private:
    [[noreturn]] static void past_largest_stake(int level);

    double initial_balance_;  // round(initial_balance, 2)
    double target_;           // initial_balance + goal, both rounded
    // By Level (index 0 unused): the stake B, (initial_balance - max_loss) + B
    // of the loop test, and the win's credit round(12 * B / 9, 2).
    std::vector<double> stake_, limit_, credit_;
    int last_level_ = 0;  // no state above it can be reached, or its stake is no double
    double win_ = 0;
};

inline void SimulatorChain::step(double reference, double balance, int level, BetOutcome& out) const {
    if (level > last_level_) past_largest_stake(level);
    if (!simulator_keeps_going(balance, limit_[level], target_)) {
        out.stops = true;
        return;
    }
    const double after_bet = num::round2(balance - stake_[level]);
    out.loss_balance = after_bet;
    out.loss_level = level + 1;
    const double won = after_bet + credit_[level];  // the sum itself is not rounded
    if (won > reference) {
        out.win_raises = true;
        out.win_reference = won;
    } else {
        out.win_balance = won;
        out.win_level = level;
    }
}

inline void SimulatorChain::stopped(double, double balance, int, double probability) {
    if (simulator_reached_goal(balance, target_)) win_ += probability;
}

}  // namespace tg::core
