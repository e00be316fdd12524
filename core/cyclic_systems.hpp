// A strongly connected component with cycles (solver.hpp), solved as a
// small dense linear system over the states where its cycles close.
#pragma once

#include "solver.hpp"

#include "linear_system.hpp"

#include <cstddef>

namespace tg::core {

// A component with cycles. A depth-first search within it, from the state
// Tarjan reached first, orders its states so that every edge runs forward
// except those into the states where a cycle closes (the heads of the back
// edges; a few, usually one). The expected visits of each state are then
// linear in the visits of those states, worked out along that order; the
// cycle-closing states give a small dense system, solved exactly.
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::solve_cycle(std::size_t begin, std::size_t end, std::int32_t component) {
    const std::size_t n = end - begin;
    const std::int32_t* members = order_.data() + begin;
    for (std::size_t i = 0; i < n; ++i) low_[members[i]] = static_cast<std::int32_t>(i);  // place
    auto inside = [&](std::int32_t t) { return t >= 0 && index_[t] == component; };

    // Depth-first search: post-order, and the heads of back edges.
    std::vector<std::uint8_t> colour(n, 0);
    std::vector<std::int32_t> cut(n, -1);
    std::vector<std::int32_t> post;
    post.reserve(n);
    std::size_t cuts = 0;
    std::vector<CallFrame> frames;
    const std::int32_t root = low_[members[n - 1]];  // popped last: visited first
    colour[root] = 1;
    frames.push_back({root, 0});
    while (!frames.empty()) {
        CallFrame& f = frames.back();
        const std::int32_t at = f.v;
        if (f.edge < 2) {
            const std::int32_t t = f.edge == 0 ? group_.win[members[at]] : group_.loss[members[at]];
            ++f.edge;
            if (!inside(t)) continue;
            const std::int32_t to = low_[t];
            if (colour[to] == 0) {
                colour[to] = 1;
                frames.push_back({to, 0});
            } else if (colour[to] == 1 && cut[to] < 0) {
                cut[to] = static_cast<std::int32_t>(cuts++);
            }
            continue;
        }
        colour[at] = 2;
        post.push_back(at);
        frames.pop_back();
    }
    if (cuts > kMaxCycleCuts) {
        throw SolveError("the session's cycles are too entangled for the exact solver");
    }

    // coef[i]: visits of state i = coef[i][0] + sum over j of coef[i][1 + j] * visits of cut j
    const std::size_t width = cuts + 1;
    std::vector<long double> coef(n * width, 0.0L), eq(cuts * width, 0.0L);
    bool leaves = false;
    for (std::size_t k = n; k-- > 0;) {
        const std::int32_t at = post[k];
        const std::int32_t member = members[at];
        long double* row = &coef[static_cast<std::size_t>(at) * width];
        if (cut[at] >= 0) {
            row[1 + cut[at]] = 1.0L;
            eq[static_cast<std::size_t>(cut[at]) * width] += mass_[member];
        } else {
            row[0] += mass_[member];
        }
        const std::int32_t targets[2] = {group_.win[member], group_.loss[member]};
        const double chances[2] = {kWin, kLoss};
        for (int e = 0; e < 2; ++e) {
            if (!inside(targets[e])) {
                leaves = true;
                continue;
            }
            const std::int32_t to = low_[targets[e]];
            long double* dst = cut[to] >= 0 ? &eq[static_cast<std::size_t>(cut[to]) * width]
                                            : &coef[static_cast<std::size_t>(to) * width];
            for (std::size_t j = 0; j < width; ++j) dst[j] += chances[e] * row[j];
        }
    }
    if (!leaves) never_ends();

    // x_j = eq_j . (1, x)  <=>  (I - E) x = constants
    std::vector<long double> a(cuts * cuts), x(cuts);
    for (std::size_t j = 0; j < cuts; ++j) {
        x[j] = eq[j * width];
        for (std::size_t i = 0; i < cuts; ++i) {
            a[j * cuts + i] = (i == j ? 1.0L : 0.0L) - eq[j * width + 1 + i];
        }
    }
    if (!solve_dense(cuts, a, x)) never_ends();

    for (std::size_t at = 0; at < n; ++at) {
        const long double* row = &coef[at * width];
        long double visits = row[0];
        for (std::size_t j = 0; j < cuts; ++j) visits += row[1 + j] * x[j];
        const std::int32_t v = members[at];
        const double vis = static_cast<double>(visits);
        bets_ += vis;
        const std::int32_t win = group_.win[v], loss = group_.loss[v];
        if (!inside(win)) deliver(win, vis * kWin, false);
        if (!inside(loss)) deliver(loss, vis * kLoss, false);
    }
}


}  // namespace tg::core
