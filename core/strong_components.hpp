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
    const std::size_t n = nodes().size();
    index_.assign(n, -1);
    low_.assign(n, 0);
    on_stack_.assign(n, 0);
    order_.clear();
    component_end_.clear();
    std::int32_t counter = 0;
    auto visit = [&](std::int32_t v) {
        index_[v] = low_[v] = counter++;
        on_stack_[v] = 1;
        stack_.push_back(v);
        calls_.push_back({v, 0});
    };
    for (std::size_t root = 0; root < n; ++root) {
        if (nodes()[root].in_edges == 0 || index_[root] >= 0) continue;
        visit(static_cast<std::int32_t>(root));
        while (!calls_.empty()) {
            CallFrame& f = calls_.back();
            const std::int32_t v = f.v;
            if (f.edge < 2) {
                const std::int32_t t = f.edge == 0 ? nodes()[v].win : nodes()[v].loss;
                ++f.edge;
                if (t < 0) continue;
                if (index_[t] < 0) {
                    visit(t);
                } else if (on_stack_[t]) {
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
                    on_stack_[w] = 0;
                    index_[w] = static_cast<std::int32_t>(component_end_.size());  // its component now
                    order_.push_back(w);
                } while (w != v);
                component_end_.push_back(order_.size());
            }
            if (!calls_.empty()) {
                const std::int32_t u = calls_.back().v;
                low_[u] = std::min(low_[u], low_[v]);
            }
        }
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
