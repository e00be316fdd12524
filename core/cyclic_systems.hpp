// A strongly connected component with cycles (solver.hpp), solved as a
// small dense linear system over the states where its cycles close.
#pragma once

#include "solver.hpp"

#include "linear_system.hpp"
#include "small_int_map.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace tg::core {

// A component with cycles. A depth-first search within it, from the state
// Tarjan reached first, orders its states so that every edge runs forward
// except those into the states where a cycle closes (the heads of the back
// edges; a few, usually one). The expected visits of each state are then
// linear in the visits of those states, worked out along that order; the
// cycle-closing states give a small dense system, solved exactly.
//
// A state's row of coefficients is complete once its turn comes, and not
// needed after: rows are held only between a state's first predecessor and
// its own turn, in slots used again. The sweep runs twice, the same sums in
// the same order: first for the system, then, with its solution, for each
// state's visits, kept in its mass (read by then).
template <class Chain, class Budget>
inline void Solver<Chain, Budget>::solve_cycle(std::size_t begin, std::size_t end) {
    const std::size_t n = end - begin;
    const std::int32_t* members = order_.get() + begin;
    // a member's number is its place in the list (solve_cyclic_rest)
    const auto first = static_cast<std::int32_t>(begin), past = static_cast<std::int32_t>(end);
    auto inside = [&](std::int32_t t) { return t >= 0 && index_[t] >= first && index_[t] < past; };
    auto place = [&](std::int32_t t) { return index_[t] - first; };

    // Depth-first search: post-order, and the heads of back edges.
    // walk[at]: colour (0 new, 1 on the path, 2 done), the next edge (bits 2
    // and 3), and whether a cycle closes there (kCut; its number in cut_of).
    constexpr std::uint8_t kCut = 16;
    std::vector<std::uint8_t> walk(n, 0);
    SmallIntMap cut_of;
    // post-order from the front, the search's path from the back: a state is
    // on one or the other once found, so n places hold both
    std::unique_ptr<std::int32_t[]> post(new std::int32_t[n]);
    std::size_t posted = 0, path_top = n;
    std::size_t cuts = 0;
    walk.back() = 1;  // the root (place n - 1): popped last, visited first
    post[--path_top] = static_cast<std::int32_t>(n - 1);
    while (path_top < n) {
        const std::int32_t at = post[path_top];
        const int edge = (walk[at] >> 2) & 3;
        if (edge < 2) {
            const std::int32_t t = edge == 0 ? group_.win[members[at]] : group_.loss[members[at]];
            walk[at] = static_cast<std::uint8_t>(walk[at] + 4);
            if (!inside(t)) continue;
            const std::int32_t to = place(t);
            const int colour = walk[to] & 3;
            if (colour == 0) {
                walk[to] = 1;
                post[--path_top] = to;
            } else if (colour == 1 && !(walk[to] & kCut)) {
                walk[to] |= kCut;
                cut_of.insert(to, static_cast<std::int32_t>(cuts++));
            }
            continue;
        }
        walk[at] = static_cast<std::uint8_t>((walk[at] & ~3) | 2);
        ++path_top;
        post[posted++] = at;
    }
    if (cuts > kMaxCycleCuts) {
        throw SolveError("the session's cycles are too entangled for the exact solver");
    }

    // a row: visits of the state = row[0] + sum over j of row[1 + j] * visits of cut j
    const std::size_t width = cuts + 1;
    std::vector<long double> eq(cuts * width, 0.0L), unit(width, 0.0L), rows;
    std::vector<std::int32_t> free_rows;
    SmallIntMap row_of;  // the slot of a state's row, while held
    auto new_row = [&]() -> std::int32_t {
        if (!free_rows.empty()) {
            const std::int32_t r = free_rows.back();
            free_rows.pop_back();
            std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(r * width), width, 0.0L);
            return r;
        }
        rows.resize(rows.size() + width, 0.0L);
        return static_cast<std::int32_t>(rows.size() / width - 1);
    };
    std::vector<long double> x(cuts);
    bool leaves = false;
    // The second sweep (solved) skips the system's sums and keeps the visits.
    auto sweep = [&](bool solved) {
        for (std::size_t k = n; k-- > 0;) {
            const std::int32_t at = post[k];
            const std::int32_t member = members[at];
            const std::int32_t targets[2] = {group_.win[member], group_.loss[member]};
            const double chances[2] = {kWin, kLoss};
            // where the row goes along each edge: -1 out of the component, a cut's
            // equation (-2 - j), or a row slot (taken first: taking one may move the rows)
            std::int32_t to_slot[2] = {-1, -1};
            for (int e = 0; e < 2; ++e) {
                if (!inside(targets[e])) continue;
                const std::int32_t to = place(targets[e]);
                if (walk[to] & kCut) {
                    to_slot[e] = -2 - cut_of.find(to);
                    continue;
                }
                std::int32_t r = row_of.find(to);
                if (r < 0) {
                    r = new_row();
                    row_of.insert(to, r);
                }
                to_slot[e] = r;
            }
            long double* row;
            if (walk[at] & kCut) {
                const auto j = static_cast<std::size_t>(cut_of.find(at));
                std::fill(unit.begin(), unit.end(), 0.0L);
                unit[1 + j] = 1.0L;
                row = unit.data();
                if (!solved) eq[j * width] += mass_[member];
            } else {
                std::int32_t r = row_of.take(at);
                if (r < 0) r = new_row();
                row = &rows[static_cast<std::size_t>(r) * width];
                row[0] += mass_[member];
                free_rows.push_back(r);
            }
            for (int e = 0; e < 2; ++e) {
                if (to_slot[e] == -1) {
                    leaves = true;
                    continue;
                }
                long double* dst;
                if (to_slot[e] <= -2) {
                    if (solved) continue;
                    dst = &eq[static_cast<std::size_t>(-2 - to_slot[e]) * width];
                } else {
                    dst = &rows[static_cast<std::size_t>(to_slot[e]) * width];
                }
                for (std::size_t j = 0; j < width; ++j) dst[j] += chances[e] * row[j];
            }
            if (solved) {
                long double visits = row[0];
                for (std::size_t j = 0; j < cuts; ++j) visits += row[1 + j] * x[j];
                mass_[member] = static_cast<double>(visits);
            }
        }
    };
    sweep(false);
    if (!leaves) never_ends();

    // x_j = eq_j . (1, x)  <=>  (I - E) x = constants
    std::vector<long double> a(cuts * cuts);
    for (std::size_t j = 0; j < cuts; ++j) {
        x[j] = eq[j * width];
        for (std::size_t i = 0; i < cuts; ++i) {
            a[j * cuts + i] = (i == j ? 1.0L : 0.0L) - eq[j * width + 1 + i];
        }
    }
    if (!solve_dense(cuts, a, x)) never_ends();
    sweep(true);

    for (std::size_t at = 0; at < n; ++at) {
        const std::int32_t v = members[at];
        const double vis = mass_[v];
        bets_ += vis;
        const std::int32_t win = group_.win[v], loss = group_.loss[v];
        if (!inside(win)) deliver(win, vis * kWin, false);
        if (!inside(loss)) deliver(loss, vis * kLoss, false);
    }
}


}  // namespace tg::core
