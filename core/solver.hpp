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
// of higher groups. A group's states are flat arrays, each held only while a
// phase needs it: while the states are found, the states (20 bytes each) and
// their index (4 to 8); then, in the room of the balance and level, the mass
// and the edge counts, with the ready stack (4); for the cyclic rest, Tarjan's
// number in the room of the count, its flags (1), the component list (4) and
// the search's calls (4 at most); a cyclic component's search then needs 5
// bytes a state and the rows of coefficients it holds at once (few). At most
// about 30 bytes a state of the largest group.
//
// The solver is split by algorithm: state_table.hpp (a group's states),
// group_walk.hpp (expansion and topological flow), levelled_walk.hpp,
// strong_components.hpp (Tarjan) and cyclic_systems.hpp. `Budget` counts
// the states against the caller's cap: count_state() (may throw), uncount(n).
#pragma once

#include "chain.hpp"
#include "group_outputs.hpp"
#include "mass_map.hpp"
#include "state_table.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

namespace tg::core {

template <class Chain, class Budget>
class Solver {
public:
    Solver(Chain& chain, Budget& budget) : chain_(chain), budget_(budget) {}

    // The expected number of bets; the chain has been told every stop.
    double run() {
        start_ = chain_.start();
        enter(start_.reference, 1.0);
        while (!references_.empty()) {
            const double reference = references_.top();
            references_.pop();
            solve_group(reference, pending_.take(reference));
        }
        return bets_;
    }

private:
    static constexpr std::int32_t kRaised = detail::kRaised;
    // A cyclic component is reduced to one unknown per state where one of
    // its cycles closes (usually one); past this many the dense system would
    // take too long.
    static constexpr std::size_t kMaxCycleCuts = 2048;

    // A state's flags in the cyclic rest: passed on by the topological flow,
    // on Tarjan's stack, and the next of its two edges to follow (0 to 2).
    // (On the stack, whether it is the root of its component so far.)
    static constexpr std::uint8_t kPassed = 1, kOnStack = 2, kEdgeShift = 2, kEdgeMask = 3 << kEdgeShift,
                                  kRoot = 16;
    // A group larger than this gives its arrays back when done, so that the
    // next phase or group does not find them held on top of its own.
    static constexpr std::size_t kKeptStates = std::size_t{1} << 16;

    void enter(double reference, double mass) {
        if (pending_.add(reference, mass)) references_.push(reference);
    }

    std::int32_t add(double balance, int level) {
        bool added = false;
        const std::int32_t id = group_.find_or_add(balance, level, added);
        if (added) budget_.count_state();
        return id;
    }

    // group_walk.hpp, levelled_walk.hpp, strong_components.hpp, cyclic_systems.hpp
    void solve_group(double reference, double inflow);
    bool solve_group_by_levels(double reference, double inflow);
    void expand(double reference, std::int32_t v);
    void deliver(std::int32_t to, double mass, bool counting);
    void pass_on(double reference, std::int32_t v, bool counting);
    [[noreturn]] static void never_ends() {
        throw SolveError("the session can go on for ever: some states never lead to a stop");
    }
    void solve_cyclic_rest(double reference);
    void solve_cycle(std::size_t begin, std::size_t end);

    template <class T>
    static void give_back(std::vector<T>& v) {
        std::vector<T>().swap(v);
    }
    void give_back_large(std::size_t n) {
        if (n <= kKeptStates) return;
        give_back(ready_);
        order_.reset();
        give_back(flags_);
        give_back(calls_);
    }

    struct LevelItem {
        double balance, mass;
    };
    using Stop = detail::Stop;
    using Raise = detail::Raise;

    Chain& chain_;
    Budget& budget_;
    // A levelled group's queues (kept from group to group for their room),
    // and what it passes on once its order has held throughout.
    std::vector<LevelItem> level_in_, level_out_, wins_;
    std::vector<Stop> stops_;
    std::vector<Raise> raises_;
    detail::Group group_;
    MassMap pending_;  // reference -> chance of entering its group
    std::priority_queue<double, std::vector<double>, std::greater<double>> references_;
    std::vector<double> raised_;  // this group's raised references, by edge
    // By state, once the group's states are known (state_table.hpp): the
    // chance flowing in, then the expected visits, in the room of the balance;
    // the edges in from other states, not yet passed on, in that of the level.
    detail::BlockArray<double>& mass_ = group_.balance;
    detail::BlockArray<std::int32_t>& in_edges_ = group_.level;
    std::vector<std::int32_t> ready_;  // states whose mass is complete, to pass on
    std::size_t ready_top_ = 0;
    // Tarjan's bookkeeping for the cyclic rest of a group (strong_components.hpp):
    // index_ takes the room of in_edges_, which is done with by then.
    detail::BlockArray<std::int32_t>& index_ = group_.level;
    std::unique_ptr<std::int32_t[]> order_;
    std::vector<std::uint8_t> flags_;
    std::vector<std::size_t> component_end_;
    std::vector<std::int32_t> calls_;
    double bets_ = 0;
    StartState start_{};
    bool started_ = false;  // the start's group (the lowest, so the first) has been walked
};

}  // namespace tg::core

#include "group_walk.hpp"
#include "levelled_walk.hpp"
#include "strong_components.hpp"
#include "cyclic_systems.hpp"
