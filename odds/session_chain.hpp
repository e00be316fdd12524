// The ledger of a live session on a fair wheel: (balance, last_balance,
// counter), walked with the live session's own expressions in its own order.
// The table of the session, its clicks and its waits do not move the money;
// each round is one bet on nine distinct streets, won with 27 of 37 pockets.
#pragma once

#include "chain.hpp"
#include "mass_map.hpp"

#include <string>
#include <vector>

namespace tg::odds {

// What the stake is at each counter, from -1 (the base stake) upward.
struct SessionStakes {
    std::vector<double> stake;       // bet_amount
    std::vector<double> per_street;  // round(bet_amount / 9, 2)
    std::vector<double> payout;      // 12 * (bet_amount / 9)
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
    SessionChain(const SessionAmounts& a, SessionStakes stakes);

    // A win back to the peak returns to the group's entry, across the levels.
    static constexpr bool kLevelled = false;

    double start_reference() const { return start_peak_; }
    int entry_level() const { return -1; }
    // Where the session stands when the odds are asked: at its start, or
    // mid-way (start_from).
    double start_balance() const { return start_balance_; }
    int start_level() const { return start_level_; }
    void start_from(double balance, double peak, int level) {
        start_balance_ = balance;
        start_peak_ = peak;
        start_level_ = level;
    }

    void step(double reference, double balance, int counter, Step& out) const;
    void stopped(double reference, double balance, int counter, double probability);

    // Chances of the four results, in the order Won, Lost, Table Limit, Tied.
    double result[4] = {0, 0, 0, 0};
    double balance_sum = 0;  // sum of final balance times its chance
    MassMap finals;  // final balance -> chance

private:
    SessionAmounts a_;
    SessionStakes s_;
    double start_balance_, start_peak_;  // round(initial_balance, 2) unless start_from
    int start_level_ = -1;
    double target_;  // initial_balance + goal
    double floor_;   // initial_balance - max_loss
};

}  // namespace tg::odds
