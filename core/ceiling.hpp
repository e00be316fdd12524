// The ceiling: the best chance that any sequence of nine-street bets reaches
// the goal without the balance going below the loss floor. A bet of `a`
// cents per street costs 9a, wins with 27 of 37 pockets and then returns
// 12a; it may be placed while balance - 9a >= floor, with a one of the
// amounts allowed (every cent, or what the table's chips make) up to the
// table's limit per street. The session is won once the balance reaches the
// target. Plain C++: no Python here.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tg::core {

struct CeilingQuestion {
    std::int64_t balance;   // all in cents
    std::int64_t target;    // balance + goal
    std::int64_t floor;     // balance - loss limit
    std::int64_t limit;     // the table's limit per street
    // The chip values in cents; an amount is allowed when it is a sum of
    // them (any number of each). Empty: every whole cent.
    std::vector<std::int64_t> chips = {};
};

struct CeilingAnswer {
    double chance;                    // of reaching the target, playing best
    std::int64_t first_bet;           // cents per street the best policy bets first (0: none)
    std::uint64_t states;             // balances solved
    int improvements;                 // rounds of policy improvement
};

// More balances than the caller allows.
struct CeilingTooLarge : std::runtime_error {
    explicit CeilingTooLarge(std::uint64_t states)
        : std::runtime_error("too many balances"), states(states) {}
    std::uint64_t states;
};

// The number of balances the solve works over: those from the floor up to
// just below the target.
std::uint64_t ceiling_states(const CeilingQuestion& q);

// The amounts per street from 1 to up_to cents that are sums of the chips,
// ascending (every cent when chips is empty).
std::vector<std::int64_t> makeable_amounts(const std::vector<std::int64_t>& chips, std::int64_t up_to);

// The chance of every balance from the floor (index 0) to just below the
// target, and the best bet per street at each (0: none can be placed).
struct CeilingTable {
    std::vector<double> chance;
    std::vector<std::int64_t> bet;
};

// Thrown when `keep_going` says stop.
struct CeilingStopped {};

// Solved by policy iteration over the balances in cents, starting from bold
// play. Each improvement finds the best allowed bet at a balance by branch
// and bound over the amounts: the chance is nondecreasing in the balance, so
// a run of amounts [a0, a1] can do no better than winning as a1 does and
// losing as a0 does, and most runs are ruled out whole. Each policy's chances
// are worked out by sweeps until none moves by more than 1e-15. Throws
// CeilingTooLarge past max_states balances, before any work. keep_going, when
// given, is asked at the start and then about every 50 ms whether to go on;
// table, when given, receives every balance's chance and bet.
CeilingAnswer solve_ceiling(const CeilingQuestion& q, std::uint64_t max_states,
                            const std::function<bool()>& keep_going = {}, CeilingTable* table = nullptr);

}  // namespace tg::core
