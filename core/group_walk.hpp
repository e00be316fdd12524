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
    for (std::size_t v = 0; v < nodes().size(); ++v) expand(reference, static_cast<std::int32_t>(v));
    nodes()[first].mass = inflow;

    std::size_t passed = 0;
    ready_.resize(nodes().size() + 1);
    ready_top_ = 0;
    ready_[ready_top_] = first;
    ready_top_ += nodes()[first].in_edges == 0;
    while (ready_top_ > 0) {
        const std::int32_t v = ready_[--ready_top_];
        pass_on(reference, v, true);
        ++passed;
    }
    if (passed < nodes().size()) solve_cyclic_rest(reference);
}


// One bet from state v: its successors become states of the group.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::expand(double reference, std::int32_t v) {
    BetOutcome s;
    chain_.step(reference, nodes()[v].balance, nodes()[v].level, s);
    if (s.stops) return;
    std::int32_t win;
    if (s.win_raises) {
        win = kRaised - static_cast<std::int32_t>(raised_.size());
        raised_.push_back(s.win_reference);
    } else {
        win = add(s.win_balance, s.win_level);
        if (win != v) ++nodes()[win].in_edges;
    }
    const std::int32_t loss = add(s.loss_balance, s.loss_level);
    if (loss != v) ++nodes()[loss].in_edges;
    if (win == v && loss == v) never_ends();
    nodes()[v].win = win;
    nodes()[v].loss = loss;
}

template <class Chain, class Budget>
inline void Solver<Chain, Budget>::deliver(std::int32_t to, double mass, bool counting) {
    if (to >= 0) {
        Node& t = nodes()[to];
        t.mass += mass;
        if (counting) {
            // without a branch: the slot past the top is written anyway
            ready_[ready_top_] = to;
            ready_top_ += --t.in_edges == 0;
        }
    } else if (to <= kRaised) {
        enter(raised_[static_cast<std::size_t>(kRaised - to)], mass);
    }
}

// State v's mass is complete: record a stop, or count its visits as bets
// and pass the mass on along its two edges.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::pass_on(double reference, std::int32_t v, bool counting) {
    const Node& n = nodes()[v];
    if (n.loss == kNone) {
        chain_.stopped(reference, n.balance, n.level, n.mass);
        return;
    }
    // visits = inflow / (1 - chance of coming straight back)
    const double visits = n.win == v ? n.mass / kLoss : n.loss == v ? n.mass / kWin : n.mass;
    const std::int32_t win = n.win, loss = n.loss;
    bets_ += visits;
    if (win != v) deliver(win, visits * kWin, counting);
    if (loss != v) deliver(loss, visits * kLoss, counting);
}


}  // namespace tg::core
