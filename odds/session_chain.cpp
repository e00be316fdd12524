#include "session_chain.hpp"

#include "engine_rules.hpp"

#include <string>
#include <utility>

namespace tg::odds {

SessionChain::SessionChain(const SessionAmounts& a, SessionStakes stakes)
    : a_(a), s_(std::move(stakes)) {
    start_balance_ = start_peak_ = round2(a.initial_balance);
    target_ = a.initial_balance + a.goal;
    floor_ = a.initial_balance - a.max_loss;
}

void SessionChain::step(double peak, double balance, int counter, Step& out) const {
    const auto i = static_cast<std::size_t>(counter + 1);
    // (a) below the goal, (b) the next stake cannot pass the loss floor,
    // (c) the stake per street is within the table's limit
    if (!(balance < target_ && balance - s_.stake[i] >= floor_ && s_.per_street[i] <= a_.max_street_stake)) {
        out.stops = true;
        return;
    }
    const double after_bet = round2(balance - s_.stake[i]);
    const double won = round2(after_bet + s_.payout[i]);
    if (won >= round2(peak)) {
        const double new_peak = round2(won);
        if (new_peak == peak) {  // back to the peak: the group's entry
            out.win_balance = peak;
            out.win_level = -1;
        } else {
            out.win_raises = true;
            out.win_reference = new_peak;
        }
    } else {
        out.win_balance = won;
        out.win_level = counter;
    }
    if (i + 1 >= s_.stake.size()) {
        // Only a table that runs out gets here: every other ends with a stake
        // at which the loop test fails for every balance.
        throw SolveError("a session can lose " + std::to_string(counter + 2) + " bets in a row, " +
                         s_.runs_out);
    }
    out.loss_balance = after_bet;
    out.loss_level = counter + 1;
}

void SessionChain::stopped(double, double balance, int counter, double probability) {
    const auto i = static_cast<std::size_t>(counter + 1);
    int r;
    if (balance >= target_) {
        r = 0;
    } else if (!(balance - s_.stake[i] >= floor_) && balance != a_.initial_balance) {
        r = 1;
    } else if (s_.per_street[i] > a_.max_street_stake) {
        r = 2;
    } else {
        r = 3;
    }
    result[r] += probability;
    balance_sum += probability * balance;
    finals.add(balance, probability);
}

}  // namespace tg::odds
