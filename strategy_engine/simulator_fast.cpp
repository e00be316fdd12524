// The fast engine of a simulated session: doubles in place of Python numbers
// while every value is a float or an int that a double holds exactly, and
// while find_bet_amount is still the module's own built-in. Before any step
// it cannot vouch for, it hands the session, as it stood at the start of that
// step, to the exact engine.
#include "bet_sizing.hpp"
#include "functions.hpp"
#include "simulated_session.hpp"

#include <cstdint>

namespace tg::sim {

namespace {

using num::Num;

// What the fast engine's names resolved to at a count of watched_changes():
// while the count stays, the watched dicts hold the same objects, so the
// same answers hold without asking the caches again.
struct Seen {
    std::uint64_t bet_amount = 0;  // find_bet_amount was the own built-in
    std::uint64_t wheel = 0;       // Quantara was `quantara` and its spin_wheel `spin_wheel`
    PyObject* quantara = nullptr;  // borrowed, both: held by the watched dicts
    PyTypeObject* quantara_type = nullptr;
    PyObject* spin_wheel = nullptr;
};
Seen g_seen;  // shared by all sessions: it is only ever as good as the count it was taken at

// Whether find_bet_amount still holds the own built-in: 1, 0, or -1 (NameError).
inline int own_stake(PyObject* module, Seen& seen) {
    if (seen.bet_amount == watched_changes()) return 1;
    int own = find_bet_amount_name.holds_own(module, Fn::find_bet_amount);
    if (own == 1 && find_bet_amount_name.remembered()) seen.bet_amount = watched_changes();
    return own;
}

// Quantara.spin_wheel(), the names' answers taken from `seen` while they hold.
inline py::Ref fast_spin(PyObject* module, Seen& seen) {
    // A module's or namespace's dict cannot be replaced, but its class can be
    // reassigned without any dict changing, hence the type test.
    if (seen.wheel == watched_changes() && Py_TYPE(seen.quantara) == seen.quantara_type) {
        py::Ref wheel = py::Ref::borrow(seen.spin_wheel);  // held for the call, as the interpreter does
        return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
    }
    py::Ref quantara = quantara_name.lookup(module);
    if (!quantara) return {};
    const bool quantara_remembered = quantara_name.remembered();
    py::Ref wheel = spin_wheel_name.attr(quantara.get());
    if (!wheel) return {};
    if (quantara_remembered && spin_wheel_name.remembered()) {
        seen.wheel = watched_changes();
        seen.quantara = quantara.get();
        seen.quantara_type = Py_TYPE(quantara.get());
        seen.spin_wheel = wheel.get();
    }
    return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
}

}  // namespace

int play_fast(PyObject* module, const SimulatorArgs& args, Num u, FastState& start) {
    // Played on locals, which the compiler keeps in registers across the calls
    // into Python; the state is put together again only to be handed over.
    Num balance = start.balance;
    Num initial_balance_1 = start.initial_balance_1;
    std::int64_t Level = start.Level;
    bool spun = start.spun;
    py::Ref result;
    Step at = Step::test;
    auto hand_over_here = [&] {
        start.balance = balance;
        start.initial_balance_1 = initial_balance_1;
        start.Level = Level;
        start.spun = spun;
        start.result = std::move(result);
        return hand_over(module, args, start, at);
    };

    Seen& seen = g_seen;
    Num floor{}, target{}, b{}, limit{};  // b: set by every test before a stake or credit reads it
    if (!num::sub(start.initial_balance, start.max_loss, floor) ||
        !num::add(start.initial_balance, start.goal, target)) {
        return hand_over_here();
    }
    for (;;) {
        // Every step begins with find_bet_amount; one that is no longer the
        // own built-in is the exact engine's to call.
        switch (own_stake(module, seen)) {
            case -1: return -1;
            case 0: return hand_over_here();
        }
        switch (at) {
            case Step::test:
                // find_bet_amount(Level, 3, u, "Agressive", ...)
                if (!bet_amount_fast(Level, {3.0, true}, u, b) || !num::add(floor, b, limit)) {
                    return hand_over_here();
                }
                if (!simulator_keeps_going(balance.v, limit.v, target.v)) {
                    return simulator_reached_goal(balance.v, target.v);
                }
                if (!ready_to_spin(spun, args.base_unit, &u)) return -1;
                result = fast_spin(module, seen);
                if (!result) return -1;
                at = Step::stake;
                break;
            case Step::stake: {
                Num left;  // b: same level, so the stake of the test
                if (!num::sub(balance, b, left)) return hand_over_here();
                balance = num::round2(left);
                const int win = is_win(result.get());
                if (win < 0) return -1;
                if (win) {
                    at = Step::credit;
                } else {
                    ++Level;
                    at = Step::test;
                }
                break;
            }
            case Step::credit: {
                Num t;  // 12 * b, only to know that it stays exact
                if (!num::mul({12.0, true}, b, t)) return hand_over_here();
                balance = {balance.v + win_credit(b.v), false};
                if (balance.v > initial_balance_1.v) {
                    Level = 1;
                    initial_balance_1 = balance;
                }
                at = Step::test;
                break;
            }
        }
    }
}

}  // namespace tg::sim
