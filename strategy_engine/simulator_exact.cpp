// The exact engine of a simulated session: every value a Python object, every
// operation through the number protocol, every find_bet_amount and
// Quantara.spin_wheel resolved at its use. It plays any session the fast
// engine cannot vouch for, from the step where that one stops.
#include "names.hpp"
#include "own_function_calls.hpp"
#include "simulated_session.hpp"

namespace tg::sim {

namespace {

// find_bet_amount(Level, 3, base_unit, "Agressive", balance, initial_balance_1)
py::Ref exact_stake(PyObject* module, const SimulatorArgs& args, const ExactState& s) {
    py::Ref three = int_obj(3);
    if (!three) return {};
    PyObject* agressive = interned("Agressive");
    if (!agressive) return {};
    // The stake is computed anew at each use and never carried over, because balance and Level
    // change between uses and the name may be rebound.
    return call_function(module, find_bet_amount_name, Fn::find_bet_amount,
                         {s.Level.get(), three.get(), args.base_unit, agressive, s.balance.get(),
                          s.initial_balance_1.get()},
                         find_bet_amount);
}

}  // namespace

// Plays until the loop test fails, then says whether the goal was reached. Entering at stake needs
// s.result already drawn, while entering at credit skips both blocks below and needs the stake
// already taken from balance. Any failed operation returns -1 and leaves the exception set.
int play_exact(PyObject* module, const SimulatorArgs& args, ExactState& s, Step step) {
    for (;;) {
        if (step == Step::test) {
            // balance >= (initial_balance - max_loss) + B and balance < initial_balance + goal,
            // evaluated left to right
            py::Ref floor = py::Ref::steal(PyNumber_Subtract(s.initial_balance.get(), s.max_loss.get()));
            // With initial_balance 100, max_loss 40 and a stake of 5, the limit is 65: a balance
            // of 65 plays on and 64 stops. The subtraction comes before the stake call, so its
            // error is raised first.
            if (!floor) return -1;
            py::Ref b = exact_stake(module, args, s);
            if (!b) return -1;
            py::Ref limit = py::Ref::steal(PyNumber_Add(floor.get(), b.get()));
            if (!limit) return -1;
            int go = PyObject_RichCompareBool(s.balance.get(), limit.get(), Py_GE);
            if (go < 0) return -1;
            if (!go) break;
            py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance.get(), s.goal.get()));
            if (!target) return -1;
            // Strictly below: with initial_balance 100 and goal 20, a balance of exactly 120 ends
            // the session.
            go = PyObject_RichCompareBool(s.balance.get(), target.get(), Py_LT);
            if (go < 0) return -1;
            if (!go) break;
            if (!ready_to_spin(s.spun, args.base_unit, nullptr)) return -1;
            s.result = spin(module);
            if (!s.result) return -1;
            step = Step::stake;
        }
        if (step == Step::stake) {
            py::Ref b = exact_stake(module, args, s);
            if (!b) return -1;
            py::Ref left = py::Ref::steal(PyNumber_Subtract(s.balance.get(), b.get()));
            if (!left) return -1;
            // The stake is paid and rounded before the win test, so a win is credited on top of
            // the reduced balance.
            s.balance = num::round2(left.get());
            if (!s.balance) return -1;
            int win = is_win(s.result.get());
            if (win < 0) return -1;
            if (!win) {
                py::Ref one = int_obj(1);
                if (!one) return -1;
                // A loss raises Level by one and goes back to the loop test. The sum is made from
                // the old Level before reset replaces it.
                s.Level.reset(PyNumber_Add(s.Level.get(), one.get()));
                if (!s.Level) return -1;
                step = Step::test;
                continue;
            }
        }
        // balance + round(12 * B / 9, 2), the sum itself not rounded
        py::Ref b = exact_stake(module, args, s);
        // This stake is computed from the balance after payment, so it can differ from the one
        // just paid.
        if (!b) return -1;
        py::Ref twelve = int_obj(12);
        if (!twelve) return -1;
        py::Ref nine = int_obj(9);
        if (!nine) return -1;
        // Multiplied first, then divided: a stake of 5 gives 60 / 9 = 6.666..., credited as 6.67.
        py::Ref t = py::Ref::steal(PyNumber_Multiply(twelve.get(), b.get()));
        if (!t) return -1;
        t.reset(PyNumber_TrueDivide(t.get(), nine.get()));
        if (!t) return -1;
        py::Ref credit = num::round2(t.get());
        if (!credit) return -1;
        s.balance.reset(PyNumber_Add(s.balance.get(), credit.get()));
        if (!s.balance) return -1;
        // Only a balance strictly above initial_balance_1 puts Level back to 1 and becomes the new
        // mark. A win that merely equals the mark, or stays below it, keeps Level as it is.
        int up = PyObject_RichCompareBool(s.balance.get(), s.initial_balance_1.get(), Py_GT);
        if (up < 0) return -1;
        if (up) {
            s.Level = int_obj(1);
            if (!s.Level) return -1;
            // Sharing the object is enough, since later steps give s.balance a new reference
            // instead of changing the number in place.
            s.initial_balance_1 = py::Ref::borrow(s.balance.get());
        }
        step = Step::test;
    }
    // The loop also ends when the balance is too low for the next stake, so the goal is compared
    // once more to tell the two endings apart. An error in the comparison comes back as -1.
    py::Ref target = py::Ref::steal(PyNumber_Add(s.initial_balance.get(), s.goal.get()));
    if (!target) return -1;
    return PyObject_RichCompareBool(s.balance.get(), target.get(), Py_GE);
}

}  // namespace tg::sim
