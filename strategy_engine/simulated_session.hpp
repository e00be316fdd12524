// What the two engines of a simulated session share: the session's state,
// the steps at which one engine hands a session to the other, the names it
// resolves, and the rules both apply before a spin and after one.
#pragma once

#include "name_cache.hpp"
#include "pynum.hpp"
#include "simulator.hpp"
#include "thread_turns.hpp"

#include <cstdint>

namespace tg::sim {

// The variables of one session: Python objects in the exact engine, doubles
// (num::Num) and a machine level in the fast one.
template <class Number, class Count>
struct SessionState {
    Number initial_balance, goal, max_loss;  // as rounded in the setup
    Number balance, initial_balance_1;
    Count Level;
    py::Ref result;     // the spin being settled
    bool spun = false;  // a spin was drawn, so base_unit has passed the check
};
using ExactState = SessionState<py::Ref, py::Ref>;
using FastState = SessionState<num::Num, std::int64_t>;

// Where a session is taken up: the loop test before a spin, the stake right
// after a spin (result drawn), or the credit of a win (stake already paid).
enum class Step { test, stake, credit };

// The module-level names of a session, resolved at every use (name_cache.hpp).
extern NameCache find_bet_amount_name;
extern NameCache quantara_name;
extern NameCache spin_wheel_name;

// Quantara.spin_wheel(), both names resolved now.
py::Ref spin(PyObject* module);

// 7 <= result <= 33, chained as Python does it: the second comparison only
// when the first holds, each taken by its truth value. 1, 0, or -1.
int is_win_object(PyObject* result);
inline int is_win(PyObject* result) {
    if (PyLong_CheckExact(result) && PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(result))) {
        const Py_ssize_t v = PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(result));
        return v >= 7 && v <= 33;
    }
    return is_win_object(result);
}

// A base unit of 0 makes every stake 0 and such a session never ends, so a
// session about to draw its first spin with base_unit <= 0 is refused with
// ValueError. One that ends before its first spin, or fails earlier, does so
// as it would. `held` is base_unit's value when the fast engine holds it.
bool base_unit_may_play(PyObject* base_unit, const num::Num* held);

// Before every spin: the base-unit check at the first one, and a step of the
// loop (thread_turns.hpp). A session may be long (or, with a replaced
// find_bet_amount or wheel, never end), and on a C-level wheel it runs no
// bytecode: the signal handlers run and waiting threads get their turns as
// the interpreter's own loop would let them, and Ctrl-C stops it. The count
// of steps runs on across sessions: an estimate of many short sessions on a
// C-level wheel runs no bytecode either. False with the exception set.
inline bool ready_to_spin(bool& spun, PyObject* base_unit, const num::Num* held) {
    if (!spun) {
        if (!base_unit_may_play(base_unit, held)) return false;
        spun = true;
    }
    return step();
}

// The session played from step `at` on, by the exact engine, or by the fast
// one while it can vouch for every step. 1 goal reached, 0 not, -1 error.
int play_exact(PyObject* module, const SimulatorArgs& args, ExactState& s, Step at);
int play_fast(PyObject* module, const SimulatorArgs& args, num::Num base_unit, FastState& s);

// The exact engine takes up a fast session at the start of step `at`.
int hand_over(PyObject* module, const SimulatorArgs& args, FastState& fast, Step at);

}  // namespace tg::sim
