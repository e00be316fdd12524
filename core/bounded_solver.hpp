// A live session's chain solved with its rarest states left out, for a chain
// too large to solve whole. The chance is pushed forward from a group's entry
// (one peak), and a state whose chance is below a threshold when its turn
// comes is not expanded: it is made a stop whose result is unknown, and its
// chance is added to dropped(). Each result's chance then lies between what
// the chain was told (stopped()) and that plus dropped(), so the exact value
// is proven to lie in the interval.
//
// Within a group a win stays on its level at a higher balance and a loss goes
// one level up, so taking the states in order of (level, balance) passes each
// one's chance on once it is complete. Only a win back to the peak returns to
// the entry: a sweep from the entry gathers that returning chance apart, and
// since with the dropped states fixed everything a sweep yields is linear in
// the chance it starts with, the returns are summed as a geometric series:
// each figure of the sweep times 1 / (1 - returned share). Plain C++: no
// Python here.
#pragma once

#include "chain.hpp"
#include "group_outputs.hpp"
#include "mass_map.hpp"

#include <functional>
#include <map>
#include <queue>
#include <utility>
#include <vector>

namespace tg::core {

// `Budget` counts the states against the caller's cap: count_state() (may throw).
template <class Chain, class Budget>
class BoundedSolver {
public:
    BoundedSolver(Chain& chain, Budget& budget, double threshold)
        : chain_(chain), budget_(budget), threshold_(threshold) {}

    // The expected number of bets of the sessions kept (a lower bound).
    double run() {
        const StartState start = chain_.start();
        enter(start.reference, 1.0);
        bool first = true;
        while (!references_.empty()) {
            const double reference = references_.top();
            references_.pop();
            const double inflow = pending_.take(reference);
            const double balance = first ? start.balance : reference;
            const int level = first ? start.level : chain_.entry_level();
            first = false;
            solve_group(reference, inflow, balance, level);
        }
        return bets_;
    }

    double dropped() const { return dropped_; }

private:
    using Key = std::pair<int, double>;  // (level, balance)

    using Stop = detail::Stop;
    using Raise = detail::Raise;
    struct Sweep {
        std::vector<Stop> stops;
        std::vector<Raise> raises;
        double bets = 0, dropped = 0, returned = 0;
    };

    void enter(double reference, double mass) {
        if (pending_.add(reference, mass)) references_.push(reference);
    }

    void solve_group(double reference, double inflow, double balance, int level) {
        const int entry = chain_.entry_level();
        double at_entry = inflow;
        if (balance != reference || level != entry) {
            // a session under way: its own state first, then whatever comes back to the peak
            const Sweep from_here = sweep(reference, inflow, balance, level);
            emit(reference, from_here, 1.0);
            at_entry = from_here.returned;
        }
        if (at_entry <= 0) return;
        const Sweep s = sweep(reference, at_entry, reference, entry);
        const double share = s.returned / at_entry;
        if (!(share < 1)) throw SolveError("the session can go on for ever: some states never lead to a stop");
        emit(reference, s, 1.0 / (1.0 - share));
    }

    Sweep sweep(double reference, double mass, double balance, int level) {
        Sweep out;
        if (mass < threshold_) {
            out.dropped = mass;
            return out;
        }
        const Key entry{chain_.entry_level(), reference};
        std::map<Key, double> waiting;
        waiting[{level, balance}] = mass;
        bool started = false;
        while (!waiting.empty()) {
            const auto it = waiting.begin();
            const auto [lv, b] = it->first;
            const double m = it->second;
            waiting.erase(it);
            if (started && Key{lv, b} == entry) {  // back at the peak: summed by the caller
                out.returned += m;
                continue;
            }
            started = true;
            if (m < threshold_) {
                out.dropped += m;
                continue;
            }
            budget_.count_state();
            BetOutcome s;
            chain_.step(reference, b, lv, s);
            if (s.stops) {
                out.stops.push_back({b, lv, m});
                continue;
            }
            out.bets += m;
            if (s.win_raises) {
                out.raises.push_back({s.win_reference, m * kWin});
            } else {
                waiting[{s.win_level, s.win_balance}] += m * kWin;
            }
            waiting[{s.loss_level, s.loss_balance}] += m * kLoss;
        }
        return out;
    }

    void emit(double reference, const Sweep& s, double scale) {
        for (const Stop& stop : s.stops) chain_.stopped(reference, stop.balance, stop.level, stop.mass * scale);
        for (const Raise& r : s.raises) enter(r.reference, r.mass * scale);
        bets_ += s.bets * scale;
        dropped_ += s.dropped * scale;
    }

    Chain& chain_;
    Budget& budget_;
    double threshold_;
    MassMap pending_;
    std::priority_queue<double, std::vector<double>, std::greater<double>> references_;
    double bets_ = 0, dropped_ = 0;
};

}  // namespace tg::core
