// The exact solve of a session's chain (chain.hpp), group after group in
// ascending order of the reference. The chance of entering a group is known
// in full when its turn comes, since only groups of lower references lead to
// it. A state's probability mass is its expected number of visits; at a state
// where the session stops it is the chance of ending there.
//
// Within a group: every state reachable from the entry is expanded once
// (breadth first), counting the edges into each state; the mass then flows
// from the entry in topological order (Kahn's algorithm), each state passing
// it on once all of its predecessors have, divided by the chance of leaving
// when a win brings the state straight back to itself. What is left over
// lies on or behind a longer cycle (the live session's win back to its peak):
// Tarjan's algorithm splits it into strongly connected components, handed
// out sinks first, and they are solved in topological order, each cyclic one
// as a small linear system (solve_cycle).
//
// A levelled chain (the simulator's) has a shorter way through a group, with
// no table of states, no edge counts and no second pass: its states come
// level by level in ascending balance, and each is passed on as it comes
// (solve_group_by_levels). A group where that order does not hold goes the
// general way above.
//
// Memory: one group's states at a time, and the mass waiting at the entries
// of higher groups.
#pragma once

#include "chain.hpp"
#include "linear_system.hpp"
#include "mass_map.hpp"
#include "work_budget.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

namespace tg::odds {

namespace detail {

// An edge's target: a state of the group (>= 0), none (the session stops;
// then both edges are kNone), or the entry of a higher group (kRaised - k,
// k indexing the group's list of raised references).
constexpr std::int32_t kNone = -1;
constexpr std::int32_t kRaised = -2;

struct Node {
    double balance;
    double mass;            // chance flowing in; then the expected visits
    std::int32_t level;
    std::int32_t win, loss;
    std::int32_t in_edges;  // from other states, not yet passed on
};

// The states of one group, found by (balance, level).
class Group {
public:
    std::vector<Node> nodes;

    void reset() {
        for (const std::uint32_t at : used_) slots_[at].id = -1;
        used_.clear();
        nodes.clear();
    }

    // The state's number, and whether it was added now.
    std::int32_t find_or_add(double balance, std::int32_t level, bool& added) {
        if ((nodes.size() + 1) * 2 > slots_.size()) grow();
        const std::uint64_t bits = key_bits(balance);
        std::size_t at = hash(bits, level) >> shift_;
        for (;;) {
            const Slot& s = slots_[at];
            if (s.id < 0) break;
            if (s.bits == bits && s.level == level) {
                added = false;
                return s.id;
            }
            at = (at + 1) & mask_;
        }
        const auto id = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(Node{balance + 0.0, 0.0, level, kNone, kNone, 0});
        slots_[at] = Slot{bits, level, id};
        used_.push_back(static_cast<std::uint32_t>(at));
        added = true;
        return id;
    }

private:
    struct Slot {
        std::uint64_t bits;
        std::int32_t level;
        std::int32_t id;  // -1: empty
    };

    // Fibonacci hashing: the top bits of the product depend on every bit of the key.
    static std::uint64_t hash(std::uint64_t bits, std::int32_t level) {
        return (bits ^ (bits >> 32) ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(level)) << 40)) *
               0x9E3779B97F4A7C15ull;
    }

    void grow() {
        const std::size_t size = slots_.empty() ? 1024 : slots_.size() * 2;
        slots_.assign(size, Slot{0, 0, -1});
        mask_ = size - 1;
        shift_ = 64 - std::countr_zero(size);
        used_.clear();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            const std::uint64_t bits = key_bits(n.balance);
            std::size_t at = hash(bits, n.level) >> shift_;
            while (slots_[at].id >= 0) at = (at + 1) & mask_;
            slots_[at] = Slot{bits, n.level, static_cast<std::int32_t>(i)};
            used_.push_back(static_cast<std::uint32_t>(at));
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> used_;  // the slots taken, to empty them again
    std::size_t mask_ = 0;
    int shift_ = 64;
};

}  // namespace detail

template <class Chain>
class Solver {
public:
    Solver(Chain& chain, WorkBudget& budget) : chain_(chain), budget_(budget) {}

    // The expected number of bets; the chain has been told every stop.
    double run() {
        const double start = chain_.start_reference();
        enter(start, 1.0);
        bool first = true;
        while (!references_.empty()) {
            const double reference = references_.top();
            references_.pop();
            const double inflow = pending_.take(reference);
            if constexpr (requires { chain_.start_balance(); }) {
                if (first) {
                    first = false;
                    solve_group(reference, inflow, chain_.start_balance(), chain_.start_level());
                    continue;
                }
            }
            first = false;
            solve_group(reference, inflow, reference, chain_.entry_level());
        }
        return bets_;
    }

private:
    using Node = detail::Node;
    static constexpr std::int32_t kNone = detail::kNone;
    static constexpr std::int32_t kRaised = detail::kRaised;
    // A cyclic component is reduced to one unknown per state where one of
    // its cycles closes (usually one); past this many the dense system would
    // take too long.
    static constexpr std::size_t kMaxCycleCuts = 2048;

    std::vector<Node>& nodes() { return group_.nodes; }

    void enter(double reference, double mass) {
        if (pending_.add(reference, mass)) references_.push(reference);
    }

    std::int32_t add(double balance, int level) {
        bool added = false;
        const std::int32_t id = group_.find_or_add(balance, level, added);
        if (added) budget_.count_state();
        return id;
    }

    // The group of `reference`, its chance flowing in at (balance, level):
    // its entry, but for the first group of a session that starts mid-way.
    void solve_group(double reference, double inflow, double balance, int level) {
        if constexpr (Chain::kLevelled) {
            if (balance == reference && level == chain_.entry_level() && solve_group_by_levels(reference, inflow)) {
                return;
            }
        }
        group_.reset();
        raised_.clear();
        const std::int32_t entry = add(balance, level);
        for (std::size_t v = 0; v < nodes().size(); ++v) expand(reference, static_cast<std::int32_t>(v));
        nodes()[entry].mass = inflow;

        std::size_t passed = 0;
        ready_.resize(nodes().size() + 1);
        ready_top_ = 0;
        ready_[ready_top_] = entry;
        ready_top_ += nodes()[entry].in_edges == 0;
        while (ready_top_ > 0) {
            const std::int32_t v = ready_[--ready_top_];
            pass_on(reference, v, true);
            ++passed;
        }
        if (passed < nodes().size()) solve_cyclic_rest(reference);
    }

    // ---- a levelled group: level by level, each in ascending balance ----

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
    bool solve_group_by_levels(double reference, double inflow) {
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
                Step s;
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

    // One bet from state v: its successors become states of the group.
    void expand(double reference, std::int32_t v) {
        Step s;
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

    void deliver(std::int32_t to, double mass, bool counting) {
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
    void pass_on(double reference, std::int32_t v, bool counting) {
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

    [[noreturn]] static void never_ends() {
        throw SolveError("the session can go on for ever: some states never lead to a stop");
    }

    // ---- the states on or behind a cycle ----

    // Tarjan's algorithm without recursion over the states not yet passed
    // on (in_edges > 0); none of them leads back to a state already passed on.
    void solve_cyclic_rest(double reference) {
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

    // A component with cycles. A depth-first search within it, from the state
    // Tarjan reached first, orders its states so that every edge runs forward
    // except those into the states where a cycle closes (the heads of the back
    // edges; a few, usually one). The expected visits of each state are then
    // linear in the visits of those states, worked out along that order; the
    // cycle-closing states give a small dense system, solved exactly.
    void solve_cycle(std::size_t begin, std::size_t end, std::int32_t component) {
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
                const Node& node = nodes()[members[at]];
                const std::int32_t t = f.edge == 0 ? node.win : node.loss;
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
            const Node& node = nodes()[members[at]];
            long double* row = &coef[static_cast<std::size_t>(at) * width];
            if (cut[at] >= 0) {
                row[1 + cut[at]] = 1.0L;
                eq[static_cast<std::size_t>(cut[at]) * width] += node.mass;
            } else {
                row[0] += node.mass;
            }
            const std::int32_t targets[2] = {node.win, node.loss};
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
            const std::int32_t win = nodes()[v].win, loss = nodes()[v].loss;
            if (!inside(win)) deliver(win, vis * kWin, false);
            if (!inside(loss)) deliver(loss, vis * kLoss, false);
        }
    }

    struct CallFrame {
        std::int32_t v;
        int edge;
    };

    struct LevelItem {
        double balance, mass;
    };
    struct Stop {
        double balance;
        int level;
        double mass;
    };
    struct Raise {
        double reference, mass;
    };

    Chain& chain_;
    WorkBudget& budget_;
    // A levelled group's queues (kept from group to group for their room),
    // and what it passes on once its order has held throughout.
    std::vector<LevelItem> level_in_, level_out_, wins_;
    std::vector<Stop> stops_;
    std::vector<Raise> raises_;
    detail::Group group_;
    MassMap pending_;  // reference -> chance of entering its group
    std::priority_queue<double, std::vector<double>, std::greater<double>> references_;
    std::vector<double> raised_;  // this group's raised references, by edge
    std::vector<std::int32_t> ready_;  // states whose mass is complete, to pass on
    std::size_t ready_top_ = 0;
    // Tarjan's bookkeeping for the cyclic rest of a group.
    std::vector<std::int32_t> index_, low_, order_, stack_;
    std::vector<std::uint8_t> on_stack_;
    std::vector<std::size_t> component_end_;
    std::vector<CallFrame> calls_;
    double bets_ = 0;
};

}  // namespace tg::odds
