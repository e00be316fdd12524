/*
 * Works out what one bet does to a live session's ledger and totals how sessions end. step runs
 * the loop test first, then fills in the win and the loss without changing the chain; stopped adds
 * an ended state's probability to the running totals.
 */
#include "session_chain.hpp"

#include <string>
#include <utility>

namespace tg::core {

SessionChain::SessionChain(const SessionAmounts& a, SessionStakes stakes, std::optional<StartState> start)
    : l_{a.initial_balance, a.initial_balance + a.goal, a.initial_balance - a.max_loss, a.max_street_stake},
      s_(std::move(stakes)) {
    // Only this balance is rounded; the limits in l_ come from the amounts as passed.
    const double balance = num::round2(a.initial_balance);
    start_ = start.value_or(StartState{balance, balance, entry_level()});
}

void SessionChain::step(double peak, double balance, int counter, BetOutcome& out) const {
    // Counters begin at -1, the tables at 0.
    const auto i = static_cast<std::size_t>(counter + 1);
    if (!keeps_going(l_, balance, s_.stake[i], s_.per_street[i])) {
        out.stops = true;
        return;
    }
    const double after_bet = num::round2(balance - s_.stake[i]);
    const double won = num::round2(after_bet + s_.payout[i]);
    if (won >= num::round2(peak)) {
        const double new_peak = num::round2(won);
        if (new_peak == peak) {  // back to the peak: the group's entry
            out.win_balance = peak;
            out.win_level = -1;
        } else {
            out.win_raises = true;
            out.win_reference = new_peak;
        }
    } else {
        // Short of the peak the counter stays: with peak 100, balance 91 and stake 18, a win gives
        // 73 + 24 = 97.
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
    // Result's values index result directly, so both must keep the same order.
    result[static_cast<int>(result_of(l_, balance, s_.stake[i], s_.per_street[i]))] += probability;
    balance_sum += probability * balance;
    finals.add(balance, probability);
}

}  // namespace tg::core
