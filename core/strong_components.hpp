// The states of a group on or behind a cycle (solver.hpp): Tarjan's
// strongly connected components, without recursion, solved sinks last.
#pragma once

#include "solver.hpp"

#include <algorithm>

namespace tg::core {

// Tarjan's algorithm without recursion over the states not yet passed
// on (in_edges > 0); none of them leads back to a state already passed on.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::solve_cyclic_rest(double reference) {
    const std::size_t n = group_.size();
    flags_.assign(n, 0);
    for (std::size_t v = 0; v < n; ++v) flags_[v] = in_edges_[v] == 0 ? kPassed : 0;
    // the edge counts and the ready stack are done with: their room is Tarjan's
    index_.swap(in_edges_);
    give_back(in_edges_);
    index_.assign(n, -1);
    low_.swap(ready_);
    give_back(ready_);
    low_.assign(n, 0);
    order_.clear();
    component_end_.clear();
    std::int32_t counter = 0;
    auto visit = [&](std::int32_t v) {
        index_[v] = low_[v] = counter++;
        flags_[v] |= kOnStack;  // and its first edge next
        stack_.push_back(v);
        calls_.push_back(v);
    };
    for (std::size_t root = 0; root < n; ++root) {
        if ((flags_[root] & kPassed) || index_[root] >= 0) continue;
        visit(static_cast<std::int32_t>(root));
        while (!calls_.empty()) {
            const std::int32_t v = calls_.back();
            const int edge = (flags_[v] & kEdgeMask) >> kEdgeShift;
            if (edge < 2) {
                const std::int32_t t = edge == 0 ? group_.win[v] : group_.loss[v];
                flags_[v] = static_cast<std::uint8_t>((flags_[v] & ~kEdgeMask) | ((edge + 1) << kEdgeShift));
                if (t < 0) continue;
                if (index_[t] < 0) {
                    visit(t);
                } else if (flags_[t] & kOnStack) {
                    low_[v] = std::min(low_[v], index_[t]);
                }
                continue;
            }
            calls_.pop_back();
            if (low_[v] == index_[v]) {
                std::int32_t w;
                do {
                    w = stack_.back();
                    stack_.pop_back();
                    flags_[w] &= static_cast<std::uint8_t>(~kOnStack);
                    index_[w] = static_cast<std::int32_t>(component_end_.size());  // its component now
                    order_.push_back(w);
                } while (w != v);
                component_end_.push_back(order_.size());
            }
            if (!calls_.empty()) {
                const std::int32_t u = calls_.back();
                low_[u] = std::min(low_[u], low_[v]);
            }
        }
    }
    if (n > kKeptStates) {
        give_back(stack_);
        give_back(calls_);
    }
    for (std::size_t c = component_end_.size(); c-- > 0;) {
        const std::size_t begin = c ? component_end_[c - 1] : 0;
        const std::size_t end = component_end_[c];
        if (end - begin > 1) {
            solve_cycle(begin, end, static_cast<std::int32_t>(c));
        } else {
            pass_on(reference, order_[begin], false);
        }
    }
}


}  // namespace tg::core
