// The walk of a levelled chain's group (solver.hpp, chain.hpp): level by
// level, each in ascending balance, without a table of states.
#pragma once

#include "solver.hpp"

#include <limits>
#include <utility>

namespace tg::core {

// A group of a levelled chain (chain.hpp) without a table of its states:
// a level's states are the losses of the level below, which that level
// hands on in ascending balance (both steps are monotone), merged with the
// wins of the level itself, each of which lands above the state it leaves
// and so joins a second ascending queue. A state's mass is complete when
// it comes to the front, and equal balances meet there. Should a step not
// keep that order (a win that lands lower: cent stakes, where floating
// point can take a balance down an ulp and back), nothing has been passed
// on yet: the states are uncounted and false sends the group to the
// general path.
template <class Chain, class Budget>
inline bool Solver<Chain, Budget>::solve_group_by_levels(double reference, double inflow) {
    using Item = LevelItem;
    std::vector<Item>& losses = level_in_;
    losses.clear();
    losses.push_back({reference, inflow});
    stops_.clear();
    raises_.clear();
    std::uint64_t counted = 0;
    double bets = 0;
    auto give_up = [&] {
        budget_.uncount(counted);
        return false;
    };
    for (int level = chain_.entry_level(); !losses.empty(); ++level) {
        level_out_.clear();
        wins_.clear();
        const Item* a = losses.data();
        const Item* const a_end = a + losses.size();
        std::size_t w = 0;
        double last_loss = -std::numeric_limits<double>::infinity();
        double last_win = last_loss;
        for (;;) {
            // the lowest balance at the fronts, and all of its mass
            double balance, mass;
            const bool more_wins = w < wins_.size();
            if (a != a_end && (!more_wins || a->balance <= wins_[w].balance)) {
                balance = a->balance;
                mass = a->mass;
                ++a;
            } else if (more_wins) {
                balance = wins_[w].balance;
                mass = wins_[w].mass;
                ++w;
            } else {
                break;
            }
            for (; a != a_end && a->balance == balance; ++a) mass += a->mass;
            for (; w < wins_.size() && wins_[w].balance == balance; ++w) mass += wins_[w].mass;

            ++counted;
            budget_.count_state();
            BetOutcome s;
            chain_.step(reference, balance, level, s);
            if (s.stops) {
                stops_.push_back({balance, level, mass});
                continue;
            }
            double visits = mass;
            if (s.win_raises) {
                raises_.push_back({s.win_reference, visits * kWin});
            } else if (s.win_level != level) {
                return give_up();
            } else if (s.win_balance == balance) {
                visits = mass / kLoss;  // the win comes straight back
            } else if (s.win_balance > balance && s.win_balance >= last_win) {
                last_win = s.win_balance;
                wins_.push_back({s.win_balance, visits * kWin});
            } else {
                return give_up();
            }
            if (s.loss_level != level + 1 || !(s.loss_balance >= last_loss)) return give_up();
            last_loss = s.loss_balance;
            level_out_.push_back({s.loss_balance, visits * kLoss});
            bets += visits;
        }
        std::swap(level_in_, level_out_);
    }
    bets_ += bets;
    for (const Stop& s : stops_) chain_.stopped(reference, s.balance, s.level, s.mass);
    for (const Raise& r : raises_) enter(r.reference, r.mass);
    return true;
}


}  // namespace tg::core
