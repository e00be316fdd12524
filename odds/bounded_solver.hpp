// A live session's chain solved with its rarest states left out, for a chain
// too large to solve whole: the chance is pushed forward from the start, and
// a state whose chance waiting to be passed on is below a threshold when its
// turn comes is not expanded. That chance is added to dropped(): each result's
// chance then lies between what the chain was told (stopped()) and that plus
// dropped(), so the exact value is proven to lie in the interval.
//
// Within a group (one peak) a win stays on its level at a higher balance and
// a loss goes one level up, so taking the states in order of (level, balance)
// passes each one's chance on once it is complete; only a win back to the
// peak returns to the group's entry, which then comes first again.
#pragma once

#include "chain.hpp"
#include "mass_map.hpp"
#include "work_budget.hpp"

#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace tg::odds {

template <class Chain>
class BoundedSolver {
public:
    BoundedSolver(Chain& chain, WorkBudget& budget, double threshold)
        : chain_(chain), budget_(budget), threshold_(threshold) {}

    // The expected number of bets of the sessions kept (a lower bound).
    double run() {
        if (pending_.add(chain_.start_reference(), 1.0)) references_.push(chain_.start_reference());
        bool first = true;
        while (!references_.empty()) {
            const double reference = references_.top();
            references_.pop();
            const double inflow = pending_.take(reference);
            if (first) {
                first = false;
                solve_group(reference, inflow, chain_.start_balance(), chain_.start_level());
            } else {
                solve_group(reference, inflow, reference, chain_.entry_level());
            }
        }
        return bets_;
    }

    double dropped() const { return dropped_; }

private:
    using Key = std::pair<int, double>;  // (level, balance)

    void solve_group(double reference, double inflow, double balance, int level) {
        if (inflow < threshold_) {
            dropped_ += inflow;
            return;
        }
        std::map<Key, double> waiting;
        waiting[{level, balance}] += inflow;
        while (!waiting.empty()) {
            const auto it = waiting.begin();
            const auto [lv, b] = it->first;
            const double mass = it->second;
            waiting.erase(it);
            if (mass < threshold_) {
                dropped_ += mass;
                continue;
            }
            budget_.count_state();
            Step s;
            chain_.step(reference, b, lv, s);
            if (s.stops) {
                chain_.stopped(reference, b, lv, mass);
                continue;
            }
            bets_ += mass;
            const double win = mass * kWin, loss = mass * kLoss;
            if (s.win_raises) {
                if (pending_.add(s.win_reference, win)) references_.push(s.win_reference);
            } else {
                waiting[{s.win_level, s.win_balance}] += win;
            }
            waiting[{s.loss_level, s.loss_balance}] += loss;
        }
    }

    Chain& chain_;
    WorkBudget& budget_;
    double threshold_;
    MassMap pending_;
    std::priority_queue<double, std::vector<double>, std::greater<double>> references_;
    double bets_ = 0, dropped_ = 0;
};

}  // namespace tg::odds
