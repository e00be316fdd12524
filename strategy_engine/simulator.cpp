// Tollgrave_Simulator: one session of the strategy on random spins. Per spin,
// in this order: find_bet_amount for the loop test, Quantara.spin_wheel(),
// find_bet_amount for the stake, the win test 7 <= result <= 33, and on a win
// find_bet_amount once more for the credit. Every use looks its name up anew.
//
// Two engines play the same session. The exact engine (simulator_exact.cpp)
// works on Python objects through the number protocol. The fast engine
// (simulator_fast.cpp) works in doubles and runs while every value is a float
// or an int that a double holds exactly and while find_bet_amount is still the
// module's own built-in; before any operation it cannot vouch for, it hands
// its state over here to the exact engine at the start of that step, so the
// session goes on exactly as the exact engine alone plays it.
#include "functions.hpp"
#include "names.hpp"
#include "simulated_session.hpp"

namespace tg {

namespace sim {

// Process-wide (module_frame.hpp).
NameCache find_bet_amount_name("find_bet_amount");
NameCache quantara_name("Quantara");
NameCache spin_wheel_name("spin_wheel");

py::Ref spin(PyObject* module) {
    py::Ref quantara = quantara_name.lookup(module);
    if (!quantara) return {};
    py::Ref wheel = spin_wheel_name.attr(quantara.get());
    if (!wheel) return {};
    return py::Ref::steal(PyObject_Vectorcall(wheel.get(), nullptr, 0, nullptr));
}

int is_win_object(PyObject* result) {
    py::Ref seven = int_obj(7);
    if (!seven) return -1;
    int c = PyObject_RichCompareBool(seven.get(), result, Py_LE);
    if (c <= 0) return c;
    py::Ref top = int_obj(33);
    if (!top) return -1;
    return PyObject_RichCompareBool(result, top.get(), Py_LE);
}

bool base_unit_may_play(PyObject* base_unit, const num::Num* held) {
    int refused;
    if (held) {
        refused = held->v <= 0;  // Python's <= for a float or an exact int: false for NaN
    } else {
        py::Ref zero = int_obj(0);
        if (!zero) return false;
        refused = PyObject_RichCompareBool(base_unit, zero.get(), Py_LE);
        if (refused < 0) return false;
    }
    if (refused) PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, got %R", base_unit);
    return !refused;
}

namespace {

py::Ref to_object(num::Num x) {
    return py::Ref::steal(x.is_int ? PyLong_FromLongLong(static_cast<long long>(x.v))
                                   : PyFloat_FromDouble(x.v));
}

}  // namespace

int hand_over(PyObject* module, const SimulatorArgs& args, FastState& fast, Step at) {
    ExactState s;
    auto take = [](py::Ref& to, num::Num from) {
        to = to_object(from);
        return static_cast<bool>(to);
    };
    if (!take(s.initial_balance, fast.initial_balance) || !take(s.goal, fast.goal) ||
        !take(s.max_loss, fast.max_loss) || !take(s.balance, fast.balance) ||
        !take(s.initial_balance_1, fast.initial_balance_1)) {
        return -1;
    }
    s.Level = int_obj(fast.Level);
    if (!s.Level) return -1;
    s.result = std::move(fast.result);
    s.spun = fast.spun;
    return play_exact(module, args, s, at);
}

}  // namespace sim

int simulate_session(PyObject* module, const SimulatorArgs& args) {
    num::Num u, ib, g, ml;
    if (num::as_num(args.base_unit, u) && num::as_num(args.initial_balance, ib) &&
        num::as_num(args.goal, g) && num::as_num(args.max_loss, ml)) {
        // initial_balance, initial_balance_1 and balance: round(initial_balance, 2),
        // rounded once more for balance, which changes nothing for an int or a float
        sim::FastState s;
        s.initial_balance = num::round2(ib);
        s.goal = num::round2(g);
        s.max_loss = num::round2(ml);
        s.balance = s.initial_balance;
        s.initial_balance_1 = s.initial_balance;
        s.Level = 1;
        return sim::play_fast(module, args, u, s);
    }

    sim::ExactState s;
    s.initial_balance = num::round2(args.initial_balance);
    if (!s.initial_balance) return -1;
    s.initial_balance_1 = py::Ref::borrow(s.initial_balance.get());
    s.balance = num::round2(s.initial_balance.get());
    if (!s.balance) return -1;
    s.max_loss = num::round2(args.max_loss);
    if (!s.max_loss) return -1;
    s.goal = num::round2(args.goal);
    if (!s.goal) return -1;
    s.Level = int_obj(1);
    if (!s.Level) return -1;
    return sim::play_exact(module, args, s, sim::Step::test);
}

PyObject* Tollgrave_Simulator(PyObject* module, PyObject* const* args) {
    const int yes = simulate_session(module, simulator_args(args));
    if (yes < 0) return nullptr;
    return Py_XNewRef(interned(yes ? "yes" : "no"));
}

}  // namespace tg
