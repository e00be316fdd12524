// What the solver needs to know of a session played on a fair wheel: its
// states, and where one bet takes each of them.
//
// A state is (balance, reference, level): the balance, the balance the
// session measures its progress against (the simulator's initial_balance_1,
// the live session's last_balance), and the progression level. The reference
// only ever rises, and when it rises the level starts afresh, so the states
// with one reference form a group that is entered at one state only,
// (reference, reference, first level); a win that lifts the reference leaves
// the group for the group of the new, higher reference. The solver works
// through the groups in ascending order of their reference.
//
// A chain is a class with these members (the two in this folder are
// SimulatorChain and SessionChain):
//
//   StartState start() const;                        // where the session starts
//   int entry_level() const;                         // the level a group is entered at
//   void step(double reference, double balance, int level, BetOutcome& out);
//   void stopped(double reference, double balance, int level, double probability);
//   static constexpr bool kLevelled;
//
// step() applies the loop test and one bet, win and loss; stopped() is told
// each state where the session ends, with the probability of ending there.
// Both may throw SolveError. kLevelled says that within a group a loss always
// goes one level up and a win always stays on its level, at a balance no
// lower; the solver then walks a group level by level without a table of its
// states (and checks the order as it goes).
#pragma once

#include <stdexcept>
#include <string>

namespace tg::core {

// Nine distinct streets cover 27 of the 37 pockets, whatever the selection.
inline constexpr double kWin = 27.0 / 37.0;
inline constexpr double kLoss = 10.0 / 37.0;

struct BetOutcome {
    bool stops = false;  // the loop test fails: the session ends in this state
    // Where a win leads: a state of this group, or the group of a new reference.
    bool win_raises = false;
    double win_balance = 0, win_reference = 0;
    int win_level = 0;
    // Where a loss leads (always this group).
    double loss_balance = 0;
    int loss_level = 0;
};

// Where a session starts: a state of the group of `reference`. A session
// from its beginning starts at the group's entry (reference, reference,
// entry level); one taken up mid-way (at a balance below its reference, or
// a level up) starts inside the group, which is then walked from there.
struct StartState {
    double reference, balance;
    int level;
};

// A session whose exact odds cannot be given (it reaches a state where the
// engine itself raises, or it can go on for ever). Becomes a ValueError.
struct SolveError : std::runtime_error {
    explicit SolveError(const std::string& what) : std::runtime_error(what) {}
};

// More states than the caller allowed.
struct TooManyStates {
    unsigned long long reached;
};

}  // namespace tg::core
