// The states of a group on or behind a cycle (solver.hpp): Tarjan's
// strongly connected components, without recursion, solved sinks last.
#pragma once

#include "solver.hpp"

#include <algorithm>

namespace tg::core {

// Tarjan's algorithm without recursion over the states not yet passed
// on (in_edges > 0); none of them leads back to a state already passed on.
// In Pearce's form: one number a state (its index, lowered to the lowest it
// reaches on the stack, a root flag saying whether it was), and the stack in
// the far end of the array the components are listed in; the same
// components in the same order as with a second array of low links. A state
// listed takes its place in that list as its number, which then tells both
// its component (a range of places) and its place within it.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::solve_cyclic_rest(double reference) {
    const std::size_t n = group_.size();
    flags_.assign(n, 0);
    for (std::size_t v = 0; v < n; ++v) flags_[v] = in_edges_[v] == 0 ? kPassed : 0;
    // the edge counts and the ready stack are done with: the counts' room is Tarjan's
    give_back(ready_);
    index_.fill(-1);
    order_.reset(new std::int32_t[n]);  // written as used: the list from the front, the stack from the back
    std::size_t listed = 0, stack_top = n;
    component_end_.clear();
    if (calls_.capacity() < n) calls_.reserve(n);
    std::int32_t counter = 0;
    auto visit = [&](std::int32_t v) {
        index_[v] = counter++;
        flags_[v] |= kOnStack | kRoot;  // and its first edge next
        order_[--stack_top] = v;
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
                } else if ((flags_[t] & kOnStack) && index_[t] < index_[v]) {
                    index_[v] = index_[t];
                    flags_[v] &= static_cast<std::uint8_t>(~kRoot);
                }
                continue;
            }
            calls_.pop_back();
            if (flags_[v] & kRoot) {
                std::int32_t w;
                do {
                    w = order_[stack_top++];
                    flags_[w] &= static_cast<std::uint8_t>(~kOnStack);
                    index_[w] = static_cast<std::int32_t>(listed);  // its place in the list now
                    order_[listed++] = w;
                } while (w != v);
                component_end_.push_back(listed);
            } else {
                const std::int32_t u = calls_.back();  // a state that is no root has a caller
                if (index_[v] < index_[u]) {
                    index_[u] = index_[v];
                    flags_[u] &= static_cast<std::uint8_t>(~kRoot);
                }
            }
        }
    }
    if (n > kKeptStates) {
        give_back(calls_);
        give_back(flags_);
    }
    for (std::size_t c = component_end_.size(); c-- > 0;) {
        const std::size_t begin = c ? component_end_[c - 1] : 0;
        const std::size_t end = component_end_[c];
        if (end - begin > 1) {
            solve_cycle(begin, end);
        } else {
            pass_on(reference, order_[begin], false);
        }
    }
}


}  // namespace tg::core
