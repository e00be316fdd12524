// The money rules of a live session's ledger, in doubles: how long its
// progression runs, the stake per street and the credit of a win, the loop
// test, and how a session that stopped ends. The odds walk the ledger by
// them; the engine's live session writes the same rules for Python objects,
// its progression made as long as kDoublings says.
#pragma once

#include "round2.hpp"

namespace tg::core {

// After the player's own multipliers the progression doubles this many
// times; a session that loses once more reads past its end.
inline constexpr int kDoublings = 1000;

// The multiplier after the k-th loss in a row (k from 0) of a progression of
// `length` multipliers: the player's own, then 2. Past length + kDoublings
// there is none (kNoMultiplier).
inline constexpr long long kNoMultiplier = -1;
inline constexpr long long kDoubling = -2;
inline long long multiplier_at(long long k, long long length) {
    if (k < length) return k;  // the player's multiplier k
    return k < length + kDoublings ? kDoubling : kNoMultiplier;
}

// round(bet_amount / 9, 2) and 12 * (bet_amount / 9), as the session works them out.
inline double stake_per_street(double stake) { return num::round2(stake / 9.0); }
inline double win_payout(double stake) { return 12.0 * (stake / 9.0); }

struct Ledger {
    double initial_balance;   // as passed
    double target;            // initial_balance + goal
    double floor;             // initial_balance - max_loss
    double max_street_stake;  // the table's limit per street
};

// The loop test: (a) below the goal, (b) the next stake cannot pass the loss
// floor, (c) the stake per street is within the table's limit; the first of
// them that fails, left to right, is why the session stops.
enum class Stop { goes_on, goal, loss_floor, street_limit };

inline Stop stop_of(const Ledger& l, double balance, double stake, double per_street) {
    if (!(balance < l.target)) return Stop::goal;
    if (!(balance - stake >= l.floor)) return Stop::loss_floor;
    if (!(per_street <= l.max_street_stake)) return Stop::street_limit;
    return Stop::goes_on;
}

inline bool keeps_going(const Ledger& l, double balance, double stake, double per_street) {
    return stop_of(l, balance, stake, per_street) == Stop::goes_on;
}

// The session's result once the loop test fails, in the order the session
// names them: "Won", "Lost", "Table Limit", "Tied".
enum class Result { won = 0, lost = 1, table_limit = 2, tied = 3 };

inline Result result_of(const Ledger& l, double balance, double stake, double per_street) {
    if (balance >= l.target) return Result::won;
    if (!(balance - stake >= l.floor) && balance != l.initial_balance) return Result::lost;
    if (per_street > l.max_street_stake) return Result::table_limit;
    return Result::tied;
}

}  // namespace tg::core
