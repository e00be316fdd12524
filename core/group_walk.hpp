// The general walk of one group (solver.hpp): every state reachable from
// the entry expanded once, breadth first, then the mass passed on in
// topological order (Kahn's algorithm).
#pragma once

#include "solver.hpp"

namespace tg::core {

template <class Chain, class Budget>
inline void Solver<Chain, Budget>::solve_group(double reference, double inflow) {
    // A session taken up inside its first group flows from its start, not the entry.
    const bool from_inside = !started_ && (start_.balance != reference || start_.level != chain_.entry_level());
    started_ = true;
    if constexpr (Chain::kLevelled) {
        if (!from_inside && solve_group_by_levels(reference, inflow)) return;
    }
    group_.reset();
    raised_.clear();
    const std::int32_t first =
        from_inside ? add(start_.balance, start_.level) : add(reference, chain_.entry_level());
    for (std::size_t v = 0; v < group_.size(); ++v) expand(reference, static_cast<std::int32_t>(v));
    group_.drop_index();
    group_.set_aside_stops(0.0, 0);  // every mass 0, every count 0
    const std::size_t n = group_.size();
    // The edges into each state from the others, counted once every state is known.
    for (std::size_t v = 0; v < n; ++v) {
        const auto self = static_cast<std::int32_t>(v);
        const std::int32_t win = group_.win[v], loss = group_.loss[v];
        if (win >= 0 && win != self) ++in_edges_[win];
        if (loss >= 0 && loss != self) ++in_edges_[loss];
    }
    mass_[first] = inflow;

    std::size_t passed = 0;
    ready_.resize(n + 1);
    ready_top_ = 0;
    ready_[ready_top_] = first;
    ready_top_ += in_edges_[first] == 0;
    while (ready_top_ > 0) {
        const std::int32_t v = ready_[--ready_top_];
        pass_on(reference, v, true);
        ++passed;
    }
    if (passed < n) solve_cyclic_rest(reference);
    give_back_large(n);
}


// One bet from state v: its successors become states of the group.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::expand(double reference, std::int32_t v) {
    BetOutcome s;
    chain_.step(reference, group_.balance[v], group_.level[v], s);
    if (s.stops) return;
    std::int32_t win;
    if (s.win_raises) {
        win = kRaised - static_cast<std::int32_t>(raised_.size());
        raised_.push_back(s.win_reference);
    } else {
        win = add(s.win_balance, s.win_level);
    }
    const std::int32_t loss = add(s.loss_balance, s.loss_level);
    if (win == v && loss == v) never_ends();
    group_.win[v] = win;
    group_.loss[v] = loss;
}

template <class Chain, class Budget>
inline void Solver<Chain, Budget>::deliver(std::int32_t to, double mass, bool counting) {
    if (to >= 0) {
        mass_[to] += mass;
        if (counting) {
            // without a branch: the slot past the top is written anyway
            ready_[ready_top_] = to;
            ready_top_ += --in_edges_[to] == 0;
        }
    } else if (to <= kRaised) {
        enter(raised_[static_cast<std::size_t>(kRaised - to)], mass);
    }
}

// State v's mass is complete: record a stop, or count its visits as bets
// and pass the mass on along its two edges.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::pass_on(double reference, std::int32_t v, bool counting) {
    const std::int32_t win = group_.win[v], loss = group_.loss[v];
    const double mass = mass_[v];
    if (detail::Group::stops(loss)) {
        chain_.stopped(reference, group_.stop_balance(loss), group_.stop_level(loss), mass);
        return;
    }
    // visits = inflow / (1 - chance of coming straight back)
    const double visits = win == v ? mass / kLoss : loss == v ? mass / kWin : mass;
    bets_ += visits;
    if (win != v) deliver(win, visits * kWin, counting);
    if (loss != v) deliver(loss, visits * kLoss, counting);
}


}  // namespace tg::core
