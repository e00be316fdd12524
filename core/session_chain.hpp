// The ledger of a live session on a fair wheel: (balance, last_balance,
// counter), walked with the live session's own expressions in its own order.
// The table of the session, its clicks and its waits do not move the money;
// each round is one bet on nine distinct streets, won with 27 of 37 pockets.
#pragma once

#include "chain.hpp"
#include "mass_map.hpp"
#include "session_rules.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tg::core {

// What the stake is at each counter, from -1 (the base stake) upward.
struct SessionStakes {
    std::vector<double> stake;       // bet_amount
    std::vector<double> per_street;  // stake_per_street(bet_amount)
    std::vector<double> payout;      // win_payout(bet_amount)
    // Unless the table ends with a stake at which every session stops, a loss
    // at its last counter leads where the live session raises; this says why.
    std::string runs_out;
};

struct SessionAmounts {
    double initial_balance, goal, max_loss;  // as passed
    double max_street_stake;
};

class SessionChain {
public:
    // From the session's beginning, or from `start`, a state of its ledger.
    SessionChain(const SessionAmounts& a, SessionStakes stakes, std::optional<StartState> start = std::nullopt);

    // A win back to the peak returns to the group's entry, across the levels.
    static constexpr bool kLevelled = false;

    StartState start() const { return start_; }
    int entry_level() const { return -1; }
    void step(double reference, double balance, int counter, BetOutcome& out) const;
    void stopped(double reference, double balance, int counter, double probability);

    // Chances of the four results, in the order Won, Lost, Table Limit, Tied.
    double result[4] = {0, 0, 0, 0};
    double balance_sum = 0;  // sum of final balance times its chance
    MassMap finals;  // final balance -> chance

private:
    Ledger l_;
    SessionStakes s_;
    StartState start_;  // from the beginning: round(initial_balance, 2) as balance and peak, counter -1
};

}  // namespace tg::core
